#include "core/Common_Types_Services.h"

#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <mutex>

QString LangErrorText(const QString &englishText)
{
    static const QHash<QString, QString> arabicOf{
        {QStringLiteral("Port already used by another program"), QStringLiteral("رقم البورت مشغول بواسطة برنامج اخر")},
        {QStringLiteral("You have no premission to do this task"),
         QStringLiteral("ليس لديك الصلاحية لتنفيذ هذا الامر")},
        {QStringLiteral("Select directory"), QStringLiteral("اختيار مجلد")},
        {QStringLiteral("You do not have permission to do this task"),
         QStringLiteral("ليس لديك الصلاحية لعمل هذه الوظيفة")},
        {QStringLiteral("you can not delete this record beacause it has been used by another data."),
         QStringLiteral("لا يمكن حذف هذا السجل لانه مستخدم بواسطة بيانات أخرى")},
        {QStringLiteral("This procedure can not be completed. cash ledger will be less than zero"),
         QStringLiteral("لا يمكن اتمام هذا الاجراء سيصبح رصيد الصندوق اقل من صفر")},
        {QStringLiteral(
             "This procedure can not be completed. cash ledger will be less than zero on one of the future days"),
         QStringLiteral("لا يمكن اتمام هذا الاجراء سيصبح رصيد الصندوق اقل من صفر فى أحد الأيام التالية")},
    };
    if (!IsRightToLeft())
        return englishText;
    return arabicOf.value(englishText, englishText);
}

void RaiseLangError(const QString &englishText)
{
    ShowErrorAbort(LangErrorText(englishText));
}

namespace {

int dateIntOf(const QDate &date)
{
    return EncodeDateInt(date.year(), date.month(), date.day());
}

std::mutex &logMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

QString DailyLogFileName(const QDate &date)
{
    const TAppPaths &paths = AppPaths();
    return paths.AppPath + paths.ExeBaseName + QString::number(dateIntOf(date)) + QStringLiteral(".log");
}

QString DailyLogLine(const QDateTime &when, const QString &text)
{
    const QTime time = when.time();
    return QString::number(dateIntOf(when.date())) + QLatin1Char(':')
        + QString::number(EncodeTimeInt(time.hour(), time.minute())) + QLatin1Char(':') + text;
}

void WriteLogLineAt(const QDateTime &when, const QString &text)
{
    const QString fileName = DailyLogFileName(when.date());
    const QByteArray line = (DailyLogLine(when, text) + QStringLiteral("\r\n")).toUtf8();
    const std::lock_guard lock(logMutex());
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line) != line.size() || !file.flush()) {
        std::fprintf(stderr, "Unable to write the log %s: %s\n%s", qUtf8Printable(fileName),
                     qUtf8Printable(file.errorString()), line.constData());
    }
}

void WriteLogLine(const QString &text)
{
    WriteLogLineAt(QDateTime::currentDateTime(), text);
}

QString TempFolder()
{
    return AppPaths().AppPath + QStringLiteral("Temp");
}

namespace {

void letMessagesRun()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents();
}

} // namespace

void ClearTempFolder()
{
    const QString folder = TempFolder();
    QDir dir;
    if (!dir.mkpath(folder))
        return;
    dir.setPath(folder);
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : files) {
        QFile::remove(dir.filePath(name));
        letMessagesRun();
    }
    letMessagesRun();
}

void TerminateProgram()
{
    if (QCoreApplication::instance())
        QCoreApplication::quit();
    std::fflush(nullptr);
    std::_Exit(0);
}
