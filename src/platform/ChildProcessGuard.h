#pragma once

class QProcess;

namespace quindle {

// Prepares `process`, before it is started, so that the child it starts ends with this client: a
// tunnel program left running after the client is gone would hold the network with nobody able to
// stop it. On Linux the kernel kills the child when the client dies; on Windows the child joins a
// job object that the system closes, killing its members, when the client process ends.
void tieChildToClient(QProcess& process);

} // namespace quindle
