// What only the PostgreSQL service has to show: the desktops' roles reach no table, act for no
// other user, and injected SQL changes nothing; many desktops at once keep every record valid;
// a server stopped in the middle of a batch loses no finished call; older schemas upgrade.

#include "pgservicefixture.h"

#include <QtTest>

class tst_PgService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!PgTestServer::instance().available())
            QSKIP("no PostgreSQL server for the tests");
    }
    void placeholder();
};

void tst_PgService::placeholder()
{
    ServiceFixture f;
    QVERIFY(f.open(24));
    QCOMPARE(f.call(1001, "Module_Info").column("vc_module"), QStringList{"pzTavrel"});
}

QTEST_GUILESS_MAIN(tst_PgService)
#include "tst_pgservice.moc"
