/*
 * Stands in for the business service and the message box handler so tests can script replies and
 * inspect what was asked. Both classes put themselves in place on construction, remember what was
 * there, and put it back on destruction, so nested instances must end in reverse order. A call or
 * box is recorded first and then answered from a queue, falling back to a default.
 */
#include "scriptedservice.h"

// The current service is read in the initializer, before this object replaces it; the other order
// would save the object itself.
ScriptedBusinessService::ScriptedBusinessService() : m_previous(BusinessService())
{
    SetBusinessService(this);
}

ScriptedBusinessService::~ScriptedBusinessService()
{
    // Restores only while this object is still the installed one, so a service set later by
    // someone else is not displaced.
    if (BusinessService() == this)
        SetBusinessService(m_previous);
}

void ScriptedBusinessService::addAnswer(const QString &method, int code, const QVariant &result,
                                        const QString &message)
{
    m_queued[method].enqueue({code, result, message});
}

void ScriptedBusinessService::setDefaultAnswer(const QString &method, int code,
                                               const QVariant &result, const QString &message)
{
    // A second default for the same method replaces the first, whereas queued answers add up.
    m_defaults.insert(method, {code, result, message});
}

QList<ScriptedBusinessService::CallRecord>
ScriptedBusinessService::callsOf(const QString &method) const
{
    QList<CallRecord> out;
    for (const CallRecord &c : m_calls) {
        if (c.method == method)
            out << c;
    }
    return out;
}

QStringList ScriptedBusinessService::methods() const
{
    QStringList out;
    for (const CallRecord &c : m_calls)
        out << c.method;
    return out;
}

QStringList ScriptedBusinessService::callTexts() const
{
    QStringList out;
    for (const CallRecord &c : m_calls)
        out << c.method + u'|' + c.params;
    return out;
}

int ScriptedBusinessService::Call(const QString &method, const QString &params, QVariant &result,
                                  QString &message)
{
    // Recorded before an answer is looked up, so calls that fail for lack of one still appear in
    // the lists.
    m_calls.append({method, params});
    Answer answer;
    // With one queued answer of code 5 and a default of 0, successive calls return 5, 0, 0. An
    // emptied queue stays in the hash, hence the isEmpty test.
    if (auto it = m_queued.find(method); it != m_queued.end() && !it->isEmpty()) {
        answer = it->dequeue();
    } else if (auto d = m_defaults.constFind(method); d != m_defaults.constEnd()) {
        answer = *d;
    } else {
        result = QVariant();
        message = QStringLiteral("no scripted answer for %1").arg(method);
        return -1;
    }
    result = answer.result;
    message = answer.message;
    return answer.code;
}

MsgBoxScript::MsgBoxScript(int defaultAnswer) : m_default(defaultAnswer)
{
    // The handler captures this object's address, so the object must neither move nor be destroyed
    // while the handler is installed.
    m_previous = SetMsgBoxHandler([this](const QString &text, const QString &caption, int flags) {
        m_boxes.append({text, caption, flags});
        return m_answers.isEmpty() ? m_default : m_answers.dequeue();
    });
}

MsgBoxScript::~MsgBoxScript()
{
    SetMsgBoxHandler(std::move(m_previous));
}

QStringList MsgBoxScript::texts() const
{
    QStringList out;
    for (const Box &box : m_boxes)
        out << QStringLiteral("%1|%2|%3").arg(box.text, box.caption).arg(box.flags);
    return out;
}
