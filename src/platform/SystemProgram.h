#pragma once

#include "core/ScopedOverride.h"

#include <QString>

namespace quindle {

// The program to start for one of Windows' own tools (netsh, route, taskkill, pnputil, powershell):
// its full path in the system folder, so that a program of that name in the current folder (which
// Windows searches first for a bare name) never runs with the client's rights. Where there is no
// system folder (Linux, without an override), the bare name, found on PATH as before.
QString systemProgram(const QString& name);

// The folder systemProgram looks in: the override, else Windows' system folder, else empty.
QString systemFolder();

// Names another folder as the system folder until destroyed (tests put fakes there).
class SystemFolderOverride : public ScopedOverride<QString> {
public:
    explicit SystemFolderOverride(QString folder);
};

} // namespace quindle
