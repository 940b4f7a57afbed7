// The question page with the detail form against a lively demo school: the
// teacher selects the question in hand, answers in text, the student answers
// back, and the teacher takes a message back.

#include "Database.h"
#include "MainQuestionForm.h"
#include "QuestionChatForm.h"
#include "QuestionChatItemForm.h"
#include "QuestionDeskApp.h"
#include "QuestionDetailForm.h"
#include "QuestionDialog.h"
#include "QuestionListForm.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTextEdit>

namespace {

// The newest row of the chat that holds a message widget.
QuestionChatItemForm *lastRow(QuestionChatForm *chat)
{
    for (int row = chat->model()->rowCount() - 1; row >= 0; --row) {
        if (QuestionChatItemForm *form = chat->rowForm(row))
            return form;
    }
    return nullptr;
}

} // namespace

class TstQuestionPageLive : public QObject
{
    Q_OBJECT

public:
    TstQuestionPageLive(DemoServer *, Login *)
    {
        // A database file of its own: the shared one may hold chats of
        // earlier runs that this run's school never sent.
        const QString path = m_dir.filePath(QStringLiteral("pavik_1.1.db"));
        m_ownDatabase = Database::instance(path)->path() == path;
    }

private:
    QTemporaryDir m_dir;
    bool m_ownDatabase = false;

private slots:
    void initTestCase() { QVERIFY(m_ownDatabase); }

    void answerAndTakeBack()
    {
        QuestionDialog page;
        page.resize(1400, 800);
        page.show();
        page.setCurrentIndex(5004);
        QTRY_VERIFY(page.mainForm());
        QuestionDetailForm *detail = page.mainForm()->detailForm();
        QuestionChatForm *chat = detail->chat();
        QTRY_VERIFY_WITH_TIMEOUT(detail->question().id == 5004 && chat->model()->rowCount() >= 9, 30000);

        const QString text = QStringLiteral("第二步两边同时乘以2");
        detail->findChild<QTextEdit *>(QStringLiteral("textEdit"))->setPlainText(text);
        QSignalSpy sent(detail, &QuestionDetailForm::messageSent);
        detail->findChild<QPushButton *>(QStringLiteral("btnTextSend"))->click();
        QVERIFY(sent.wait(20000));
        // The sent text reaches the chat through the list's poll of new
        // messages, and the student's answer some twenty seconds later.
        QTRY_VERIFY_WITH_TIMEOUT(lastRow(chat) && lastRow(chat)->message().content == text, 30000);
        const int mine = lastRow(chat)->message().msg_increase_id;
        QTRY_VERIFY_WITH_TIMEOUT(lastRow(chat)->message().msg_increase_id > mine
                                     && lastRow(chat)->message().talker_type == 2, 90000);

        // The teacher takes the sent text back.
        QuestionChatItemForm *own = nullptr;
        int ownRow = -1;
        for (int row = 0; row < chat->model()->rowCount(); ++row) {
            QuestionChatItemForm *form = chat->rowForm(row);
            if (form && form->message().msg_increase_id == mine) {
                own = form;
                ownRow = row;
            }
        }
        QVERIFY(own);
        emit own->revokeMessage();
        QTRY_COMPARE_WITH_TIMEOUT(chat->model()->item(ownRow)->text(), QStringLiteral("您撤回了一条消息"), 30000);
        QTRY_VERIFY(!chat->rowForm(ownRow));
    }
};

int main(int argc, char *argv[])
{
    return runQuestionDeskTest<TstQuestionPageLive>(argc, argv, {QStringLiteral("--lively")});
}
#include "tst_questionpagelive.moc"
