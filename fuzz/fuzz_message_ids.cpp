// The message store's id lists: a quoted-message reference carries the ids
// of the messages it quotes as a comma-joined text from the server, and the
// chat loads them from the store by that text. The store holds messages
// 1..1000 of one question (some of them references and internal messages,
// which are never listed); whatever the text, what comes back is in
// ascending id order, without duplicates, only stored listed messages, and
// only ids that the text names.
#include "Database.h"
#include "FuzzQt.h"
#include "QuestionChatMsgItem.h"
#include "QuestionMessageManager.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

const int kStored = 1000;

bool listedType(int id)
{
    return id % 7 != 0 && id % 11 != 0;
}

int contentTypeOf(int id)
{
    if (id % 7 == 0)
        return QuestionChatMsgItem::Reference;
    if (id % 11 == 0)
        return QuestionChatMsgItem::Internal;
    return QuestionChatMsgItem::Text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzQt::init(argc, argv);
    static QTemporaryDir dir;
    Database::instance(dir.filePath(QStringLiteral("pavik_1.1.db")));
    QList<QuestionChatMsgItem> messages;
    for (int id = 1; id <= kStored; ++id) {
        QuestionChatMsgItem m;
        m.id = id;
        m.question_id = 7;
        m.msg_increase_id = id;
        m.talker_type = QuestionChatMsgItem::Student;
        m.content_type = contentTypeOf(id);
        m.content = QString::number(id);
        messages.append(m);
    }
    QuestionMessageManager::instance()->saveMessages(&messages);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(FuzzQt::bytes(data, size));
    QList<QuestionChatMsgItem> out;
    const int rows = QuestionMessageManager::instance()->loadMessagesByIds(text, &out);
    if (rows < out.size())
        std::abort();
    // The decimal numbers the text holds, as written.
    static const QRegularExpression number(QStringLiteral("\\d+"));
    QSet<int> named;
    for (auto it = number.globalMatch(text); it.hasNext();) {
        bool ok = false;
        const int id = it.next().captured().toInt(&ok);
        if (ok)
            named.insert(id);
    }
    int last = 0;
    for (const QuestionChatMsgItem &m : out) {
        if (m.id <= last || m.id > kStored || !listedType(m.id) || !named.contains(m.id)
            || m.content != QString::number(m.id))
            std::abort();
        last = m.id;
    }
    return 0;
}
