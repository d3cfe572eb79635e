/*
 * Translates known messages, gives the lines of mixed-language text their own direction, keeps a
 * daily log, empties the Temp folder and ends the process. WriteLogLine passes the current time to
 * WriteLogLineAt, which uses that one moment for both the file name and the line's stamp, so the
 * two agree even at midnight. Log writers share one mutex, and a failed write is reported on
 * stderr. The log and Temp paths both come from AppPaths.
 */
#include "core/Common_Types_Services.h"

#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QThread>

#include <algorithm>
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
    // The English text is the key, compared letter for letter; a text without an entry comes back
    // in English even in right-to-left order.
    return arabicOf.value(englishText, englishText);
}

namespace {

bool HasArabicLetter(QStringView text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF; });
}

} // namespace

QString EachLineInItsOwnDirection(const QString &text)
{
    const QStringList lines = text.split(u'\n');
    const qsizetype arabic = std::count_if(lines.cbegin(), lines.cend(),
                                           [](const QString &line) { return HasArabicLetter(line); });
    const qsizetype latin = std::count_if(lines.cbegin(), lines.cend(), [](const QString &line) {
        return !HasArabicLetter(line) && std::any_of(line.cbegin(), line.cend(), [](QChar c) { return c.isLetter(); });
    });
    // Marks are added only when both kinds of line occur. One Arabic letter makes a line Arabic,
    // even beside Latin ones; a line without letters counts as neither.
    if (arabic == 0 || latin == 0)
        return text;
    constexpr char16_t kLeftToRight = 0x202A; // LEFT-TO-RIGHT EMBEDDING
    constexpr char16_t kRightToLeft = 0x202B; // RIGHT-TO-LEFT EMBEDDING
    constexpr char16_t kPop = 0x202C; // POP DIRECTIONAL FORMATTING
    QStringList shown;
    for (QString line : lines) {
        // The carriage return is set aside so that the closing mark lands before it, which leaves
        // the "\r\n" pair unbroken.
        const bool cr = line.endsWith(u'\r');
        if (cr)
            line.chop(1);
        if (!line.trimmed().isEmpty())
            line = QChar(HasArabicLetter(line) ? kRightToLeft : kLeftToRight) + line + QChar(kPop);
        shown << (cr ? line + u'\r' : line);
    }
    return shown.join(u'\n');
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
    // Held from opening to flushing so that lines of different threads cannot mix. The file is
    // declared after the lock and therefore closes before the lock is released.
    const std::lock_guard lock(logMutex());
    QFile file(fileName);
    // A short write counts as a failure too, and the flush is tested because an error in buffered
    // data may show only then.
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
    // Events are run only on the application's own thread; a call from another thread, or without
    // an application object, does nothing.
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
    // The names are read before the first removal, so files that appear while events run are left.
    // Subfolders are not listed and stay.
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : files) {
        // The result is ignored: a file that cannot be removed stays, and the rest are still
        // tried.
        QFile::remove(dir.filePath(name));
        letMessagesRun();
    }
    letMessagesRun();
}

void TerminateProgram()
{
    if (QCoreApplication::instance())
        QCoreApplication::quit();
    // _Exit runs no destructors or exit handlers and need not flush C streams, so their output is
    // written out first.
    std::fflush(nullptr);
    std::_Exit(0);
}
