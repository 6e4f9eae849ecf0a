// Stands in for a client that changes its preferences without pause, for tst_preferencescrash: it
// carries on from the file it finds, rewriting it with the next document of the sequence until it is
// killed. Document n holds "lastSelectedServer" = "server-<n>" and a favourites list that is a function
// of n, so a reader can tell a whole document of the sequence from anything else. Says "writing" once
// its first document is on disk.

#include "storage/PreferenceKeys.h"
#include "storage/PreferenceStore.h"

#include <QCoreApplication>

#include <cstdio>

using namespace quindle;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    PreferenceStore& store = PreferenceStore::instance();
    qint64 n = 0;
    try {
        const QString last = store.read<QString>(prefs::lastSelectedServer).value_or(QString());
        if (last.startsWith(QLatin1String("server-")))
            n = last.mid(7).toLongLong() + 1;
        const qint64 first = n;
        for (;; ++n) {
            // The list first, then the selection: each write is a whole document of its own.
            QStringList favourites;
            for (int i = 0; i < 400; ++i)
                favourites.append(QStringLiteral("fav-%1-%2.example.net").arg(n).arg(i));
            store.write(prefs::favoriteServers, favourites);
            store.write(prefs::lastSelectedServer, QStringLiteral("server-%1").arg(n));
            if (n == first) {
                std::printf("writing\n");
                std::fflush(stdout);
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
