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

TxApplication::TxApplication(int &argc, char **argv) : QApplication(argc, argv)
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

// The texts of Qt's own dialogs that Qt's Arabic catalogue leaves in English.
class TxQtArabicGaps : public QTranslator
{
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        static const struct
        {
            const char *context;
            const char *source;
            const char16_t *arabic;
        } kGaps[] = {
            {"QPrintSettingsOutput", "Pages", u"الصفحات"},
            {"QPrintSettingsOutput",
             "Specify pages or ranges separated by commas. Ranges are specified by two numbers separated by a "
             "hyphen. E.g: 3,5-7.",
             u"اكتب الصفحات أو مداها مفصولة بفواصل؛ المدى رقمان بينهما شرطة، مثل: 3,5-7."},
        };
        for (const auto &gap : kGaps) {
            if (qstrcmp(context, gap.context) == 0 && qstrcmp(sourceText, gap.source) == 0)
                return QString::fromUtf16(gap.arabic);
        }
        return QString();
    }
};

// Qt's own windows and texts (the print and print-preview dialogs, the file dialog, standard
// buttons) follow the program's language: Qt's Arabic translations are in force while the program
// reads right to left. Without Qt's translations installed they stay English.
void FollowQtTranslations(bool rightToLeft)
{
    static QPointer<QTranslator> arabic;
    static QPointer<QTranslator> gaps;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (rightToLeft && !arabic) {
        auto *translator = new QTranslator(app);
        if (translator->load(QLocale(QLocale::Arabic), QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(translator);
            arabic = translator;
            // Asked before Qt's catalogue (the last installed is asked first).
            gaps = new TxQtArabicGaps(app);
            QCoreApplication::installTranslator(gaps);
        } else {
            delete translator;
        }
    } else if (!rightToLeft && arabic) {
        QCoreApplication::removeTranslator(gaps);
        delete gaps;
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
