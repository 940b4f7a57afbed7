#ifndef QUESTIONRECOMMENDFORM_H
#define QUESTIONRECOMMENDFORM_H

#include "QuestionItem.h"

#include <QJsonValue>
#include <QList>
#include <QPixmap>
#include <QWidget>

namespace Ui {
class QuestionRecommendForm;
}
class QLabel;
class QTableView;

// Earlier answered questions that the server finds similar to the current
// one, three thumbnails a page; a click asks for the answer's chat.
class QuestionRecommendForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr int perPage = 3;

    explicit QuestionRecommendForm(QWidget *parent = nullptr);
    ~QuestionRecommendForm() override;

    // The size a hovered picture is shown at (at most 600 x 400).
    static QSize previewSize(const QSize &picture);

    void setQuestion(const QuestionItem &question);
    void loadRecommendAnswers();
    void showHint(const QString &text);

    int page() const { return m_page; }
    int total() const { return m_total; }
    const QList<QuestionItem> &items() const { return m_items; }
    QTableView *table() const;
    QLabel *previewLabel() const { return m_preview; }

signals:
    void playResource(bool isAudio, QString source);
    void stopResource();
    void showRecommendChat(QuestionItem item);

public slots:
    void onLoadRecommendAnswerListFinished(bool ok, QJsonValue data, QString error);
    void onShowImage(QPixmap picture);
    void onHideImage();
    void on_btnPrev_clicked();
    void on_btnNext_clicked();

private:
    int pageCount() const;
    void showPage(int page);
    void showItems(int first, int count);
    void setPageLabel();

    Ui::QuestionRecommendForm *ui;
    QuestionItem m_question;
    QLabel *m_preview = nullptr;
    bool m_listShown = true;
    int m_page = 0;
    int m_total = 0;
    QList<QuestionItem> m_items;
};

#endif // QUESTIONRECOMMENDFORM_H
