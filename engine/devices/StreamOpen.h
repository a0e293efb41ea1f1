#pragma once

namespace audiodev {

/** True when a device stream is open. [[ any_thread ]] */
bool isStreamOpen();

} // namespace audiodev
