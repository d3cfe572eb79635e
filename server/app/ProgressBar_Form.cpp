/*
 * Shows the progress of a long operation in a bar and in the window's caption. The window appears
 * as soon as it is made; Step then moves the bar and derives the percentage from where it really
 * stands, so the caption agrees with the clamped position. CloseProgress ends it.
 */
#include "server/app/ProgressBar_Form.h"

#include "widgets/Pellix11_Form.h"

#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString kWaitCaption = QStringLiteral("Please wait .............");

} // namespace

TProgressBarForm::TProgressBarForm(int minimum, int maximum, const QString &arabicText, const QString &englishText,
                                   QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_arabicText(arabicText),
      m_englishText(englishText)
{
    setObjectName(QStringLiteral("ProgressBarForm"));
    setWindowTitle(kWaitCaption);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    // A range of 0 to 0 makes Qt show a busy indicator instead of a position.
    m_bar->setRange(minimum, std::max(minimum, maximum));
    m_bar->setValue(minimum);
    m_bar->setTextVisible(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_bar);
    resize(454, 33);

    m_fx = new Tx11Form(this);
    m_fx->SetCaption_e(kWaitCaption);
    m_fx->SetOptions(FoAutoCenter);
    m_fx->Loaded();
    show();
}

int TProgressBarForm::Position() const
{
    return m_bar->value();
}

int TProgressBarForm::Percent(int position, int maximum)
{
    if (maximum <= 0)
        return 0;
    // The minimum plays no part: a bar from 50 to 100 starts at 50%. 2 of 3 gives 67.
    return int(std::lround(double(position) * 100.0 / double(maximum)));
}

QString TProgressBarForm::CaptionText(const QString &text, int percent)
{
    return text + u'[' + QString::number(percent) + QStringLiteral("%]");
}

void TProgressBarForm::Step(int delta)
{
    // Added in 64 bits so that a large delta cannot overflow; at 90 of 100, a step of 20 gives 110
    // and is clamped to 100.
    const qint64 wanted = qint64(m_bar->value()) + delta;
    m_bar->setValue(int(std::clamp<qint64>(wanted, m_bar->minimum(), m_bar->maximum())));
    const int percent = Percent(m_bar->value(), m_bar->maximum());
    m_fx->SetCaption_a(CaptionText(m_arabicText, percent));
    m_fx->SetCaption_e(CaptionText(m_englishText, percent));
}

void CloseProgress(TProgressBarForm *window)
{
    delete window;
}
