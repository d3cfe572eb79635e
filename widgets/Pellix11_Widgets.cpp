#include "widgets/Pellix11_Widgets.h"

#include "core/Pellix11_BiStrings.h"
#include "core/Pellix60_Classes.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_IniForm.h"
#include "widgets/Pellix60_SendKeys.h"
#include "widgets/Pellix60_Widgets.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTranslator>

#include <exception>

namespace {

// The key sender's errors, in a box titled "SendKeys".
void showSendKeysError(const QString &title, const QString &text)
{
    if (!CanShowDialogs()) {
        WriteLog(title + QStringLiteral(": ") + text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

TxApplication::TxApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    InitLibrary();
    SetAppReadingOrder(IsRightToLeft());
    connect(this, &QGuiApplication::layoutDirectionChanged, this,
            [](Qt::LayoutDirection direction) { SetRightToLeft(direction == Qt::RightToLeft); });
    SetErrorDisplayHook([](const QString &text) { ShowError(text); });
    // The window-free units ask their questions and report their errors through hooks.
    SetBiStringsQuestionHook(&SelectYes);
    SetMsgHolderQuestionHook(&AskYesNoBox);
    SetSendKeysErrorHook(&showSendKeysError);
    InstallFontSubstitutions();
}

TxApplication::~TxApplication()
{
    SetErrorDisplayHook(nullptr);
    SetBiStringsQuestionHook(nullptr);
    SetMsgHolderQuestionHook(nullptr);
    SetSendKeysErrorHook(nullptr);
}

bool TxApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

namespace {

// Qt's own windows and texts (the print and print-preview dialogs, the file dialog, standard
// buttons) follow the program's language: Qt's Arabic translations are in force while the program
// reads right to left. Without Qt's translations installed they stay English.
void FollowQtTranslations(bool rightToLeft)
{
    static QPointer<QTranslator> arabic;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (rightToLeft && !arabic) {
        auto *translator = new QTranslator(app);
        if (translator->load(QLocale(QLocale::Arabic), QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(translator);
            arabic = translator;
        } else {
            delete translator;
        }
    } else if (!rightToLeft && arabic) {
        QCoreApplication::removeTranslator(arabic);
        delete arabic;
    }
}

} // namespace

void SetAppReadingOrder(bool rightToLeft)
{
    SetRightToLeft(rightToLeft);
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    FollowQtTranslations(rightToLeft);
}

void ShowCurrentException()
{
    try {
        throw;
    } catch (const EAbort &) {
        // The operation has ended silently on purpose.
    } catch (const std::exception &error) {
        ShowErrorText(ErrorText(error));
    } catch (...) {
        ShowErrorText(BiText(QStringLiteral("حدث خطأ غير متوقع"), QStringLiteral("An unexpected error occurred")));
    }
}

bool RunGuarded(const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}
