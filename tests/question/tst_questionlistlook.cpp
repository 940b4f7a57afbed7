// The question column paints its header's buttons, the answered list's
// label and the list's scroll bar itself or from palettes, with no style
// sheet to go through. Each of them, in each state a teacher meets, is
// painted here beside a widget of the same kind, size and text under the
// style sheet rules the column once had, and the two must match pixel for
// pixel; so must their sizes, which place the header's buttons.

#include "QuestionListFixture.h"

#include "HeaderPushButton.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStringListModel>
#include <QVBoxLayout>

namespace {

// The rules of the column's tab strip and of a list page.
const char kStripRules[] = R"(QWidget#widget {
  background-color: rgb(78, 103, 112);
}
QWidget#widget QPushButton {
  border: none;
  color: rgb(236, 240, 242);
  background-color: rgb(78, 103, 112);
  font-family: "微软雅黑";
  font-size: 11pt;
}
QWidget#widget QPushButton:checked {
  color: rgb(121, 138, 144);
  background-color: rgb(247, 250, 251);
}
QWidget#widget QPushButton:focus {
  border: 2px solid rgb(0, 70, 180);
})";

const char kPageRules[] = R"(QPushButton {
  border: none;
  background: transparent;
  color: rgb(0, 170, 255);
  font-family: "微软雅黑";
}
QPushButton:pressed {
  color: rgb(0, 170, 128);
}
QPushButton:disabled {
  color: rgb(170, 170, 170);
}
QLabel#labelTop {
  font-family: "微软雅黑";
  color: rgb(78, 103, 112);
}
QListView {
  border: none;
  selection-background-color: transparent;
  background-color: rgb(247, 250, 251);
}
QPushButton:focus { border: 2px solid rgb(0, 70, 180); })";

enum State { Plain, Checked, Pressed, Disabled, Focused, CheckedFocused };

// What a widget paints itself, on a ground of the given colour.
QImage painted(QWidget *widget, const QColor &ground)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Where two pictures first differ, or an empty text.
QString firstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes %1x%2 and %3x%4")
            .arg(a.width())
            .arg(a.height())
            .arg(b.width())
            .arg(b.height());
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("at %1,%2: %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(QColor(a.pixel(x, y)).name(), QColor(b.pixel(x, y)).name());
        }
    }
    return QString();
}

} // namespace

class TstQuestionListLook : public QuestionListFixture
{
    Q_OBJECT

public:
    using QuestionListFixture::QuestionListFixture;

private:
    std::unique_ptr<QuestionListForm> m_form;
    // The style-sheet side: a window with a strip and a page under the rules.
    std::unique_ptr<QWidget> m_sheets;
    QWidget *m_strip = nullptr;
    QWidget *m_page = nullptr;

    void bringUp(QWidget *window)
    {
        window->show();
        window->raise();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

    // The state given to a button, the keyboard's focus given the way Tab
    // gives it.
    void put(QPushButton *button, State state)
    {
        if (button->isCheckable())
            button->setChecked(state == Checked || state == CheckedFocused);
        button->setDown(state == Pressed);
        button->setEnabled(state != Disabled);
        if (state == Focused || state == CheckedFocused) {
            bringUp(button->window());
            button->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(button->hasFocus());
        }
    }

private slots:
    void initTestCase()
    {
        m_form = startedForm();
        m_form->myReplyList()->setLabelText(QStringLiteral("共回答 <span style='color:#e85'>12</span> 题"));
        m_form->myReplyList()->listView();
        m_form->myReplyList()->showMoreButton();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));

        m_sheets = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_sheets.get());
        m_strip = new QWidget;
        m_strip->setObjectName(QStringLiteral("widget"));
        m_strip->setStyleSheet(QString::fromUtf8(kStripRules));
        m_page = new QWidget;
        m_page->setStyleSheet(QString::fromUtf8(kPageRules));
        layout->addWidget(m_strip);
        layout->addWidget(m_page);
        m_sheets->resize(400, 600);
        m_sheets->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_sheets.get()));
    }

    void cleanupTestCase()
    {
        m_sheets.reset();
        m_form.reset();
    }

    void buttonsPaintAsUnderTheirRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("onStrip");
        QTest::addColumn<int>("state");
        QTest::newRow("tab shown") << "btnNeedReplyList" << true << int(Checked);
        QTest::newRow("tab shown, Tab on it") << "btnNeedReplyList" << true << int(CheckedFocused);
        QTest::newRow("tab hidden") << "btnMyReplyList" << true << int(Plain);
        QTest::newRow("tab hidden, Tab on it") << "btnMyReplyList" << true << int(Focused);
        // (the answered page has a hidden 开始接单 and 立即刷新 of its own:
        // these are the waiting page's)
        QTest::newRow("take orders") << "btnTakeOrder" << false << int(Plain);
        QTest::newRow("take orders pressed") << "btnTakeOrder" << false << int(Pressed);
        QTest::newRow("take orders, Tab on it") << "btnTakeOrder" << false << int(Focused);
        QTest::newRow("refresh") << "btnFresh" << false << int(Plain);
        QTest::newRow("refresh while refreshing") << "btnFresh" << false << int(Disabled);
        QTest::newRow("more") << "btnMore" << false << int(Plain);
        QTest::newRow("more, Tab on it") << "btnMore" << false << int(Focused);
    }

    void buttonsPaintAsUnderTheirRules()
    {
        QFETCH(QString, name);
        QFETCH(bool, onStrip);
        QFETCH(int, state);
        QWidget *holder = onStrip ? static_cast<QWidget *>(m_form.get())
                          : name == QLatin1String("btnMore") ? m_form->myReplyList()
                                                             : m_form->needReplyList();
        auto *button = holder->findChild<HeaderPushButton *>(name);
        QVERIFY(button);
        // its page shown, the button laid out where the teacher sees it
        auto *pages = m_form->findChild<QStackedWidget *>();
        QVERIFY(pages);
        pages->setCurrentIndex(holder == m_form->myReplyList() ? 1 : 0);
        QTRY_VERIFY(button->isVisible());
        QVERIFY(button->width() < 300);
        const bool wasChecked = button->isChecked();

        QPushButton reference(button->text(), onStrip ? m_strip : m_page);
        reference.setObjectName(name);
        reference.setCheckable(button->isCheckable());
        reference.ensurePolished();
        QCOMPARE(button->sizeHint(), reference.sizeHint());
        reference.resize(button->size());
        reference.show();

        const QColor ground = onStrip ? QColor(78, 103, 112) : QColor(Qt::white);
        put(&reference, State(state));
        const QImage before = painted(&reference, ground);
        put(button, State(state));
        const QImage now = painted(button, ground);
        button->setDown(false);
        button->setEnabled(true);
        button->setChecked(wasChecked);
        button->clearFocus();
        const QString difference = firstDifference(before, now);
        if (!difference.isEmpty()) {
            const QString tag = QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
            before.save(QDir::temp().filePath(QStringLiteral("list-look-%1-sheet.png").arg(tag)));
            now.save(QDir::temp().filePath(QStringLiteral("list-look-%1-now.png").arg(tag)));
        }
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void answeredLabelPaintsAsUnderItsRule()
    {
        QLabel *label = m_form->myReplyList()->findChild<QLabel *>(QStringLiteral("labelTop"));
        QVERIFY(label);
        QLabel reference(m_page);
        reference.setObjectName(QStringLiteral("labelTop"));
        reference.setTextFormat(Qt::RichText);
        reference.setText(label->text());
        reference.ensurePolished();
        QCOMPARE(label->sizeHint(), reference.sizeHint());
        reference.resize(label->size());
        reference.show();
        QCOMPARE(firstDifference(painted(&reference, Qt::white), painted(label, Qt::white)), QString());
    }

    // The list's frame, ground and scroll bar: the scroll bar takes its
    // colours from the list's palette.
    void listScrollBarPaintsAsUnderItsRule()
    {
        QListView *view = m_form->needReplyList()->listView();
        QListView reference(m_page);
        QStringList names;
        for (int i = 0; i < 200; ++i)
            names << QStringLiteral("行 %1").arg(i);
        QStringListModel rows(names);
        reference.setModel(&rows);
        reference.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        reference.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        reference.resize(view->size());
        reference.show();
        QCOMPARE(view->frameWidth(), reference.frameWidth());
        QCOMPARE(view->viewport()->palette().color(view->viewport()->backgroundRole()),
                 reference.viewport()->palette().color(reference.viewport()->backgroundRole()));
        QCOMPARE(view->palette().color(QPalette::Highlight), reference.palette().color(QPalette::Highlight));

        // The same bar, the same place in it, painted on both sides.
        QScrollBar *bar = view->verticalScrollBar();
        QScrollBar *before = reference.verticalScrollBar();
        QScrollBar bare(Qt::Vertical, view);
        bare.setRange(0, 2000);
        bare.setPageStep(600);
        bare.setValue(300);
        bare.resize(bar->width() > 0 ? bar->width() : before->width(), 500);
        QScrollBar sheet(Qt::Vertical, &reference);
        sheet.setRange(0, 2000);
        sheet.setPageStep(600);
        sheet.setValue(300);
        sheet.resize(bare.size());
        bare.show();
        sheet.show();
        QCOMPARE(firstDifference(painted(&sheet, Qt::white), painted(&bare, Qt::white)), QString());
    }
};

QUESTION_DESK_TEST_MAIN(TstQuestionListLook)
#include "tst_questionlistlook.moc"
