// fontconfig reads its configuration once per process, on the first call that
// needs it. Its initialisation is safe from any thread: should the toolkit ask
// before the reader is done, each builds a configuration, one is kept and the
// other dropped, and nothing is lost but the time.
#include "platform/desktop/FontWarmup.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace platform {

FontWarmup::FontWarmup()
{
    try {
        m_reader = std::thread([] { FcInit(); });
    } catch (const std::system_error &) {
        // No thread to spare: the first font reads the configuration itself.
    }
}

FontWarmup::~FontWarmup() { wait(); }

void FontWarmup::wait()
{
    if (m_reader.joinable())
        m_reader.join();
}

} // namespace platform
