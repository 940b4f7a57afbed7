#ifndef KIVNETWORKERRORTEXT_H
#define KIVNETWORKERRORTEXT_H

#include <QNetworkReply>
#include <QString>

// What a teacher reads when a request to the school fails: one Chinese
// wording per kind of failure. The system's own text (Qt's "Connection
// refused", a parser's message, the body of an error page) goes to the log
// only, never into these texts.
class KivNetworkErrorText
{
public:
    // a reply's failure, by Qt's error and the HTTP status (0 when none came);
    // empty for a reply without error and with a status below 400
    static QString forReply(QNetworkReply::NetworkError error, int httpStatus);
    // an HTTP status that is not a success; 0 means no answer came at all
    static QString forStatus(int httpStatus);
    // an answer that came but could not be read (not JSON, not an object)
    static QString unreadable();
    // no answer at all (the connection failed or was refused)
    static QString unreachable();
    // a request taken by the server and left without an answer
    static QString timedOut();
};

#endif // KIVNETWORKERRORTEXT_H
