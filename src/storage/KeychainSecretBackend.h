#pragma once

#include "SecretBackend.h"

namespace quindle {

// The system's secret store through QtKeychain: Credential Manager on Windows, the Secret Service
// elsewhere; never a plain-text fallback. Jobs run one at a time, process-wide.
class KeychainSecretBackend : public SecretBackend {
public:
    explicit KeychainSecretBackend(QString service = QStringLiteral("Quindle"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString _service;
};

} // namespace quindle
