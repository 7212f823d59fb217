#pragma once

#include "platform/core/business.h"
#include "platform/core/msgbox.h"

#include <QHash>
#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QVariant>

/**
 * A business service for tests: canned answers per method, given out in order (the last
 * default answer repeats once the queue is empty); every call is recorded with its method and
 * parameter text. Installs itself on construction and uninstalls on destruction.
 */
class ScriptedBusinessService : public IBusinessService
{
public:
    struct Answer
    {
        int code = 0;
        QVariant result;
        QString message;
    };
    struct CallRecord
    {
        QString method;
        QString params;
    };

    ScriptedBusinessService();
    ~ScriptedBusinessService() override;

    /** Queues one answer for the method. */
    void addAnswer(const QString &method, int code, const QVariant &result = {},
                   const QString &message = {});
    /** The answer given whenever the method's queue is empty. */
    void setDefaultAnswer(const QString &method, int code, const QVariant &result = {},
                          const QString &message = {});

    const QList<CallRecord> &calls() const { return m_calls; }
    /** Calls of one method, in order. */
    QList<CallRecord> callsOf(const QString &method) const;
    QStringList methods() const;
    /** Every call as "method|params", in order. */
    QStringList callTexts() const;
    void clearCalls() { m_calls.clear(); }

    /** A method with neither a queued nor a default answer fails with -1 and a message. */
    int Call(const QString &method, const QString &params, QVariant &result,
             QString &message) override;

private:
    QHash<QString, QQueue<Answer>> m_queued;
    QHash<QString, Answer> m_defaults;
    QList<CallRecord> m_calls;
    IBusinessService *m_previous = nullptr;
};

/**
 * Message boxes for tests: answers given in order (then the default answer); every box is
 * recorded with its text, caption and flags. Installs its handler while it lives.
 */
class MsgBoxScript
{
public:
    struct Box
    {
        QString text;
        QString caption;
        int flags = 0;
    };

    explicit MsgBoxScript(int defaultAnswer = MsgBox::IdOk);
    ~MsgBoxScript();
    MsgBoxScript(const MsgBoxScript &) = delete;
    MsgBoxScript &operator=(const MsgBoxScript &) = delete;

    void addAnswer(int result) { m_answers.enqueue(result); }
    const QList<Box> &boxes() const { return m_boxes; }
    /** Every box shown, in order, as "text|caption|flags". */
    QStringList texts() const;
    void clear() { m_boxes.clear(); }

private:
    QQueue<int> m_answers;
    int m_default;
    QList<Box> m_boxes;
    MsgBoxHandler m_previous;
};
