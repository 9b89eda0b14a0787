#pragma once

// The system's reason for a failure (an errno), in the words the program
// shows its users.

#include <string>

namespace pixvane {

// UTF-8 Chinese for the errors a user can meet with files; any other error
// gets a general sentence with the system's own text and number, so that
// nothing is hidden.
std::string systemErrorText(int error);

// What kind of file that is not a regular one the mode `st_mode` names, as
// the user is told it: "文件夹", "命名管道", "设备", "套接字", else "特殊文件".
std::string fileKindText(unsigned mode);

}  // namespace pixvane
