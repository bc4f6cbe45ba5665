#pragma once
// The texts of the picture transfer as they travel between two stations.

#include <string>
#include <string_view>

namespace tnc::transfer {

// A control line begins with the marker; its third character tells its role.
inline constexpr std::string_view ControlMarker = "~~";
inline constexpr char AcceptChar = '\\';
inline constexpr char RefuseChar = '/';
// A received line that begins so is a transfer request.
inline constexpr std::string_view RequestMarker = "~~\\";

inline constexpr std::string_view AcceptReply = "~~\\You may proceed.";
inline constexpr std::string_view BadNameReply = "~~/Could not decode file name.";
inline constexpr std::string_view BadSizeReply = "~~/Cound not decode file size.";
inline constexpr std::string_view BadCountReply = "~~/Cound not decode block count.";
inline constexpr std::string_view NotPixReply = "~~/Only Pix transfers allowed with this pgm.";
inline constexpr std::string_view ExistsReply = "~~/File already exists.";
inline constexpr std::string_view MonochromeReply = "~~/Unable to Rx pix... Monochrome Monitor...";
inline constexpr std::string_view InvalidCountReply = "~~/Cound not decipher block count.";
inline constexpr std::string_view NoRoomReply = "~~/Not enough room on disk.";

// Follow-up lines after some refusals (each sent with a carriage return).
inline constexpr std::string_view DuplicateFollowUp = "Duplicate filename ";
inline constexpr std::string_view InvalidCountFollowUp = "Got invalid block count ";
inline constexpr std::string_view NoRoomFollowUp = "Not enough room on disk for file";
inline constexpr std::string_view BytesAvailableFollowUp = " bytes available on disk.";

// Data phase: the sender's abort travels as one block, the receiver's raw.
inline constexpr std::string_view SenderAbortText = "~~/Abort from sender\r";
inline constexpr std::string_view ReceiverAbortText = "\r\r~~/Abort from user/~~\r";
inline constexpr std::string_view AbortMark = "~~/Ab";

// Closing lines, receiver to sender.
inline constexpr std::string_view StoredClosing = " received and stored to disk.";
inline constexpr std::string_view ThanksClosing = "Thank you for the file.";
inline constexpr std::string_view AbortClosing = "File transfer ABORT ...";
inline constexpr std::string_view RemovedClosing = "File removed from disk....";

// A control line as sent: two carriage returns, the text, a carriage return.
std::string ControlLineBytes(std::string_view text);

// Text of the other station about to be sent to our own TNC: control characters
// (below 20h, and 7Fh) become "?", so a peer cannot make our TNC obey a command.
std::string ForOurTnc(std::string_view text);

}  // namespace tnc::transfer
