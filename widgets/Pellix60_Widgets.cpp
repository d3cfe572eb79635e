/*
 * Shows modal error and yes/no boxes, with title and layout chosen by whether the text holds
 * Arabic characters, and speaks or beeps as they open. Where dialogs cannot be shown, the text
 * goes to a log and a question counts as No. The voice is created on request, and g_speechEnabled
 * tells the rest of the code whether it exists.
 */
#include "widgets/Pellix60_Widgets.h"

#include "widgets/Pellix11_Form_Msg.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTextToSpeech>
#include <QTimer>

#include <atomic>

namespace {

std::atomic<bool> g_speechEnabled{false};

// The voice, held until the application object goes away.
QPointer<QTextToSpeech> &voice()
{
    static QPointer<QTextToSpeech> instance;
    return instance;
}

// Creates the voice; returns why it could not be created, or an empty text.
QString createVoice()
{
    if (QTextToSpeech::availableEngines().isEmpty())
        return QStringLiteral("no speech engine is installed");
    auto *created = new QTextToSpeech(QCoreApplication::instance());
    // A failed engine is deleted before the destroyed handler is connected and before voice() is
    // set, so no shared state changes.
    if (created->state() == QTextToSpeech::Error) {
        QString reason = created->errorString();
        delete created;
        return reason.isEmpty() ? QStringLiteral("the speech engine could not start") : reason;
    }
    // The application object owns the voice; when it deletes it, the flag drops and
    // SpeechEnabled() turns false.
    QObject::connect(created, &QObject::destroyed, [] { g_speechEnabled = false; });
    voice() = created;
    g_speechEnabled = true;
    return QString();
}

// Task-modal, in front, and for an Arabic text read right-to-left and aligned to the right.
void prepareBox(QMessageBox &box, bool arabic)
{
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    if (arabic) {
        box.setLayoutDirection(Qt::RightToLeft);
        // AlignAbsolute keeps the text on the right; without it Qt would mirror AlignRight to the
        // left in a right-to-left layout.
        if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
            label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    }
    // Runs once exec() is processing events. With the box as context, the call is dropped if the
    // box goes first, so the captured reference cannot dangle.
    QTimer::singleShot(0, &box, [&box] { box.activateWindow(); });
}

// The English text is spoken when speech is on; without speech the box sounds the beep.
void announce(const QString &text, bool arabic)
{
    if (!SpeechEnabled())
        QApplication::beep();
    else if (!arabic)
        SpeakText(text);
}

} // namespace

void ShowErrorBox(const QString &text)
{
    if (ErrorLogEnabled()) {
        const QString date = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
        AppendErrorLog(QStringLiteral("Error (") + date + QStringLiteral("): ") + text);
    }
    if (!CanShowDialogs()) {
        // With the error log on, the text has already been written above.
        if (!ErrorLogEnabled())
            WriteLog(QStringLiteral("ShowErrorBox: ") + text);
        return;
    }
    const bool arabic = AnyArabicChar(text);
    announce(text, arabic);
    QMessageBox box(QMessageBox::Critical, arabic ? QStringLiteral(" خطأ ") : QStringLiteral(" Error "), text,
                    QMessageBox::Ok);
    prepareBox(box, arabic);
    box.exec();
}

void ShowErrorBoxAbort(const QString &text)
{
    ShowErrorBox(text);
    throw EAbort();
}

bool AskYesNoBox(const QString &text, bool yesIsDefault)
{
    if (!CanShowDialogs()) {
        WriteLog(QStringLiteral("AskYesNoBox: ") + text);
        return false; // nobody to ask: a question off the window thread is answered No
    }
    const bool arabic = AnyArabicChar(text);
    announce(text, arabic);
    QMessageBox box(QMessageBox::Question, arabic ? QStringLiteral(" تنبيه ") : QStringLiteral(" Alert "), text,
                    QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(yesIsDefault ? QMessageBox::Yes : QMessageBox::No);
    prepareBox(box, arabic);
    // Anything but Yes, including closing the box, counts as No.
    return box.exec() == QMessageBox::Yes;
}

bool SpeechEnabled()
{
    return g_speechEnabled;
}

void EnableTextToSpeech()
{
    if (SpeechEnabled() || !CanShowDialogs())
        return;
    const QString reason = createVoice();
    // Speech is still off here, so the box beeps rather than calling back into SpeakText.
    if (!reason.isEmpty())
        ShowErrorBox(QStringLiteral("EnableTextToSpeech: ") + reason);
}

void SpeakText(const QString &text)
{
    if (!CanShowDialogs())
        return;
    // The first spoken text starts the voice; after a failure the next call tries again.
    if (!SpeechEnabled())
        EnableTextToSpeech();
    if (SpeechEnabled() && voice())
        voice()->say(text);
}
