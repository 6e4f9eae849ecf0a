// The OpenVPN configuration rewrite over any text a server could send: it never fails, what it writes
// is kept whole when rewritten again (nothing more is dropped, so every directive left is one the
// allow-list admits as openvpn reads it), and what it reports as dropped is a short printable name.

#include "FuzzTarget.h"
#include "vpn/OpenvpnConfigRewrite.h"

using namespace quindle;

QUINDLE_FUZZ_TARGET(openvpn_rewrite)
{
    const QString config = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const OpenvpnRewrite once = rewriteOpenvpnConfigReporting(config);
    FUZZ_CHECK(once.config.endsWith(QLatin1Char('\n')));
    for (const QString& name : once.dropped) {
        FUZZ_CHECK(!name.isEmpty() && name.size() <= 49);
        for (const QChar c : name)
            FUZZ_CHECK(c.isPrint());
    }
    const OpenvpnRewrite twice = rewriteOpenvpnConfigReporting(once.config);
    FUZZ_CHECK(twice.dropped.isEmpty());
    FUZZ_CHECK(twice.config == once.config + QLatin1Char('\n'));
    return 0;
}
