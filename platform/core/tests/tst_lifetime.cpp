/*
 * Checks that functions wrapped by TLifetime::bind() and a signal connected through its context()
 * reach their handlers while the TLifetime exists, and do nothing once it is destroyed.
 */
#include "platform/core/lifetime.h"

#include <QTest>

#include <functional>
#include <memory>

class tst_Lifetime : public QObject
{
    Q_OBJECT
signals:
    void ping(int value);

private slots:
    void handlersEndWithTheLifetime();
};

void tst_Lifetime::handlersEndWithTheLifetime()
{
    int calls = 0;
    std::function<void(int &)> event;
    std::function<int(int)> question;
    auto receiver = std::make_unique<TLifetime>();
    event = receiver->bind([&calls](int &value) {
        ++calls;
        value = 7;
    });
    question = receiver->bind([](int v) { return v * 2; });
    connect(this, &tst_Lifetime::ping, receiver->context(), [&calls](int v) { calls += v; });

    int value = 0;
    event(value);
    QCOMPARE(value, 7);
    QCOMPARE(question(4), 8);
    emit ping(10);
    // One call of the event adds 1 and ping adds its 10, which gives 11. The same total after the
    // reset shows that neither handler ran again.
    QCOMPARE(calls, 11);

    receiver.reset();
    value = 0;
    event(value); // nothing reaches the receiver any more
    QCOMPARE(value, 0);
    QCOMPARE(question(4), 0); // and a question gets the default answer
    emit ping(10);
    QCOMPARE(calls, 11);
}

QTEST_GUILESS_MAIN(tst_Lifetime)
#include "tst_lifetime.moc"
