// Exit statuses of the command.
#pragma once

namespace kv {

enum Exit { exit_ok = 0, exit_io = 1, exit_parm = 2 };

}  // namespace kv
