#pragma once

namespace platform {

// Gives the memory the heap keeps free back to the system: after a large piece of work (a
// dataset of a company's size, a page of megabytes, a crowd of connections) the heap would
// otherwise keep it for the process. Safe from any thread at any time.
void GiveBackFreedMemory();

}  // namespace platform
