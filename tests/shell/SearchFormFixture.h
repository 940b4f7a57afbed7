#pragma once

// Shared set-up of the search popup's tests: the demo school with pupils and
// contacts enough to page through, the popup's rows and buttons found by
// name, and the demo teacher as the sign-in left it before every case.

#include "ShellFormsApp.h"

#include "SearchForm.h"
#include "SearchHelper.h"
#include "SearchItemForm.h"
#include "UserInfo.h"

#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

constexpr int kExtraStudents = 25;
constexpr int kExtraContacts = 4;

// The demo school with more pupils and contacts named "测试学员..", enough
// to page through.
inline void addPupils(QJsonObject &school)
{
    QJsonArray students = school.value("students").toArray();
    for (int i = 1; i <= kExtraStudents; ++i) {
        students.append(QJsonObject{{"stu_id", 300000 + i},
                                    {"class_id", 4000 + i},
                                    {"stu_name", QString("测试学员%1").arg(i, 2, 10, QChar('0'))},
                                    {"class_name", "测试班"},
                                    {"phone", QString("139000%1").arg(i, 5, 10, QChar('0'))}});
    }
    school.insert("students", students);
    QJsonArray contacts = school.value("contacts").toArray();
    for (int i = 1; i <= kExtraContacts; ++i) {
        contacts.append(QJsonObject{{"nickname", QString("测试学员家长%1").arg(i)},
                                    {"username", QString("wxid_test_%1").arg(i)},
                                    {"display_name", ""},
                                    {"head_img_url", "{base}/media/head06.png"}});
    }
    school.insert("contacts", contacts);
}

inline QList<SearchItemForm *> rows(SearchForm &form, const char *container)
{
    QList<SearchItemForm *> list;
    QLayout *layout = form.findChild<QWidget *>(container)->layout();
    for (int i = 0; i < layout->count(); ++i) {
        if (auto *row = qobject_cast<SearchItemForm *>(layout->itemAt(i)->widget()))
            list << row;
    }
    return list;
}

inline QPushButton *moreButton(SearchForm &form, const char *container)
{
    QLayout *layout = form.findChild<QWidget *>(container)->layout();
    for (int i = 0; i < layout->count(); ++i) {
        if (auto *button = qobject_cast<QPushButton *>(layout->itemAt(i)->widget()))
            return button;
    }
    return nullptr;
}

inline QString labelText(QWidget &form, const char *name)
{
    return form.findChild<QLabel *>(name)->text();
}

inline QPushButton *button(QWidget &form, const char *name)
{
    return form.findChild<QPushButton *>(name);
}

// The test objects take the school and the sign-in from
// SHELL_FORMS_TEST_MAIN_WITH_DATA(..., addPupils).
class SearchFormFixture : public QObject
{
    Q_OBJECT

public:
    SearchFormFixture(DemoServer *server, Login *login) : m_server(server), m_login(login) {}

private slots:
    void init()
    {
        // Every case starts with the demo teacher as the sign-in left it.
        UserInfo *u = user();
        u->teacherId = DemoServer::teacherId();
        u->apiKey = "ak-10086-5d2c8e41";
        u->matrixLoggedIn = true;
        u->matrixDataLoaded = false;
    }

protected:
    UserInfo *user() { return m_login->userInfo(); }

    // Searches in the form as the teacher would and waits for both sections.
    void searchAndWait(SearchForm &form, const QString &word)
    {
        QCOMPARE(form.setSearchText(word), 0);
        form.onSearch();
        QTRY_VERIFY(form.helper()->studentRequestId == -1 && form.helper()->contactRequestId == -1);
    }

    DemoServer *m_server;
    Login *m_login;
};
