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
    virtual QString text() const;
    const char* what() const noexcept override;

private:
    QString _message;
    QByteArray _what;
};

// The transport kinds. Each maps to one sentence in userFacingError.
class TimeoutFailure : public Failure {
public:
    using Failure::Failure;
    QString text() const override;
};
class SocketFailure : public Failure {
public:
    using Failure::Failure;
    QString text() const override;
};
class FormatFailure : public Failure {
public:
    using Failure::Failure;
    QString text() const override;
};
class TlsFailure : public Failure {
public:
    using Failure::Failure;
    QString text() const override;
};
class HttpProtocolFailure : public Failure {
public:
    using Failure::Failure;
    QString text() const override;
};

// The text form of any caught exception: a Failure's own text, otherwise what() as given.
QString failureText(const std::exception& error);

} // namespace quindle
