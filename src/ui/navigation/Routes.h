/*
 * Defines the route names as inline constants, one shared QString each across all including files;
 * their values differ, so each can key its own screen.
 */
#pragma once

#include <QString>

// The route names every screen navigates by.
namespace quindle::routes {

inline const QString splash = QStringLiteral("/");
inline const QString login = QStringLiteral("/login");
inline const QString home = QStringLiteral("/home");
inline const QString webLogin = QStringLiteral("/web-login");
inline const QString registration = QStringLiteral("/register");
inline const QString noPlan = QStringLiteral("/no-plan");
inline const QString backupLogin = QStringLiteral("/backup-login");

} // namespace quindle::routes
