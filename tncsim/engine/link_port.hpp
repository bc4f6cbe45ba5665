#pragma once
// The air's side of one simulated TNC when an outside AX.25 stack carries its
// link: the bridge to the stack takes the TNC's requests and packets here and
// hands back what the stack answers. Every member thread-safe.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tncsim/engine/outside_link.hpp"

namespace tncsim {

class Simulator;

class LinkPort {
 public:
  // Gives the TNC's link to the outside stack for as long as this lives.
  LinkPort(Simulator& simulator, int index);
  ~LinkPort();
  LinkPort(const LinkPort&) = delete;
  LinkPort& operator=(const LinkPort&) = delete;

  int index() const { return index_; }
  std::string mycall() const;
  std::string remote_call() const;
  LinkState state() const;

  std::vector<LinkRequest> take_requests();
  std::size_t take_packet(std::span<std::uint8_t> out);
  [[nodiscard]] bool link_up(std::string_view remote_call);
  void link_failed(std::string_view note = {});
  void link_down(std::string_view note = {});
  void link_data(std::span<const std::uint8_t> bytes);
  [[nodiscard]] bool can_receive() const;
  void set_busy(bool busy);
  void note(std::string_view line);

 private:
  Simulator& simulator_;
  int index_;
};

}  // namespace tncsim
