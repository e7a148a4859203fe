// The extra information of the last message taken from the queue.
#pragma once
#include "platform/win/types.h"

namespace win {

// 0, or for a key release that another program took and that is made good
// here (Alt let go while the window manager held the keyboard, as in
// Alt+Tab) RELEASED_ELSEWHERE_SIGNATURE: such a release ends no Alt alone
// and begins no menu.
inline constexpr LPARAM RELEASED_ELSEWHERE_SIGNATURE = 0xFF524500;
LPARAM GetMessageExtraInfo();

}  // namespace win
