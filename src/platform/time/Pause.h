// A pause that blocks the thread.
#pragma once

namespace platform {

// Blocks the calling thread; no event is processed meanwhile.
void pause(int ms);

} // namespace platform
