#pragma once
// Thrown to end a program from deep inside it (the exit command, " Out of Memory!!!"),
// so every object on the way out is destroyed and the front-end restores the terminal.
// The program's run() catches it and returns the code.

namespace pc {

struct ProgramExit {
  int code = 0;
};

}  // namespace pc
