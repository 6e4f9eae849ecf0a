#pragma once

#include <QString>

#include <exception>

namespace quindle {

// A failure of an operation, carrying a message meant for the user. Every "fails with X" of the
// behaviour is one of these, thrown from a coroutine and caught where the caller decides.
class Failure : public std::exception {
public:
    explicit Failure(QString message);
    ~Failure() override;

    const QString& message() const { return _message; }
    // How the failure reads in log lines: "Exception: " followed by the message.
    QString text() const;
    const char* what() const noexcept override;

private:
    QString _message;
    QByteArray _what;
};

// The transport kinds. Each is named in its text form and explained to the user by userFacingError.
class TimeoutFailure : public Failure {
public:
    using Failure::Failure;
};
class SocketFailure : public Failure {
public:
    using Failure::Failure;
};
class FormatFailure : public Failure {
public:
    using Failure::Failure;
};
class TlsFailure : public Failure {
public:
    using Failure::Failure;
};
class HttpProtocolFailure : public Failure {
public:
    using Failure::Failure;
};

// The text form of any caught exception: a Failure's own text, otherwise what() as given.
QString failureText(const std::exception& error);

} // namespace quindle
