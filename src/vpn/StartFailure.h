#pragma once

#include "core/Failure.h"
#include "core/UserFacingError.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <type_traits>

namespace quindle {

// How every driver words a start that cannot begin: "Failed to start VPN: " and the reason.
Failure startFailure(const QString& reason);

// The task's result; a failure of it fails the start, in the drivers' wording. For the reads a
// start makes before anything is launched (the credential store, the settings).
template <typename T> QCoro::Task<T> orStartFailure(QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            co_return co_await std::move(task);
    } catch (const std::exception& error) {
        throw startFailure(userFacingError(error, FailureWording::reason));
    }
}

} // namespace quindle
