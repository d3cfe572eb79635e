/*
 * Keeps one process-wide table that leads from a screen's name to the callable that opens it.
 * Registering, asking, clearing and running all go through that same table, and a name it lacks
 * ends in a message instead of a call.
 */
#include "client/Open_Procedures.h"

#include "core/Common_Types_Services.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QHash>

namespace {

QHash<QString, TOpenProcedure> &Procedures()
{
    // Built on the first call, so registrations made during another unit's static initialisation
    // already find it.
    static QHash<QString, TOpenProcedure> procedures;
    return procedures;
}

} // namespace

void RegisterOpenProcedure(const QString &name, TOpenProcedure procedure)
{
    Procedures().insert(name, std::move(procedure));
}

bool HasOpenProcedure(const QString &name)
{
    return Procedures().contains(name);
}

void ClearOpenProcedures()
{
    Procedures().clear();
}

QString ScreenNotAvailableText(const QString &name)
{
    return LangText(QStringLiteral("هذه الشاشة غير متوفرة في هذا الإصدار: "),
                    QStringLiteral("This screen is not available in this version: "))
        + name;
}

void RunOpenProcedure(const QString &name)
{
    const auto found = Procedures().constFind(name);
    if (found == Procedures().constEnd()) {
        ShowMsg(ScreenNotAvailableText(name));
        return;
    }
    // A copy: the procedure may register others while it runs.
    const TOpenProcedure procedure = found.value();
    procedure();
}
