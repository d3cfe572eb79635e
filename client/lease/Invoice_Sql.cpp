/*
 * Holds the choices behind a printout as plain data: which layout file, which providers and which
 * queries. InvoiceKindInfo is the table the other functions draw on; InvoiceReportFile picks a
 * file from it, and InvoiceDataSets combines its prefix with the base queries and the lease's
 * condition. Nothing is opened here, the caller runs the queries in the order of the list. The
 * names in the table and in the list have to agree, since the printout looks up its line's data
 * set by them.
 */
#include "client/lease/Invoice_Sql.h"

#include "core/Voucher_Kinds.h"

namespace {

// This query and the next two end without a condition, so that InvoiceDataSets can append one.
const QString DamagesSql = QStringLiteral("Select\r\n[Damages].*\r\nFrom\r\n[Damages]");
const QString MaintenanceSql = QStringLiteral("Select\r\n[Mantenance].*\r\nFrom\r\n[Mantenance]");
const QString ServicesSql = QStringLiteral("Select * From Bills_c ");
// This query has its own condition already and is used as it stands. The services' lookup fields
// refer to its three columns by name, so none can be dropped or renamed alone.
const QString ServiceNamesSql = QStringLiteral("Select item_id, name_a,name_e from Lists Where   List_id=11");

// Builds a provider name from the kind's prefix and a number: Print_Maint and 5 give
// Print_MaintGeneralSearch5.
QString GeneralSearch(const TInvoiceKindInfo &info, int number)
{
    return info.providerPrefix + QStringLiteral("GeneralSearch") + QString::number(number);
}

} // namespace

// The rows are static, so the returned reference stays valid after the call and may be kept.
const TInvoiceKindInfo &InvoiceKindInfo(TInvoiceKind kind)
{
    // The values are matched to the members of TInvoiceKindInfo by position, so a member inserted
    // there shifts the strings in all five rows.
    static const TInvoiceKindInfo lease{QStringLiteral("Print_Invoice"),
                                        QStringLiteral("Print_Invoice"),
                                        QStringLiteral("Invoice.fr3"),
                                        QStringLiteral("EInvoice.fr3"),
                                        QStringLiteral("simpleInvoice.fr3"),
                                        QStringLiteral("EsimpleInvoice.fr3"),
                                        QString(),
                                        QString()};
    // The last two values are the name the report knows the data set by and the key searched in
    // it. The name has to match the reportName given in InvoiceDataSets.
    static const TInvoiceKindInfo damage{QStringLiteral("Print_Damage"),
                                         QStringLiteral("Print_Damage"),
                                         QStringLiteral("Damage.fr3"),
                                         QStringLiteral("eDamage.fr3"),
                                         QString(),
                                         QString(),
                                         QStringLiteral("Damages"),
                                         QStringLiteral("Damage_id")};
    // The report's name for the set is Maintenance, although the table it is read from is spelled
    // Mantenance.
    static const TInvoiceKindInfo maintenance{QStringLiteral("Print_Maint"),
                                              QStringLiteral("Print_Maint"),
                                              QStringLiteral("Maint.fr3"),
                                              QStringLiteral("eMaint.fr3"),
                                              QString(),
                                              QString(),
                                              QStringLiteral("Maintenance"),
                                              QStringLiteral("Mantain_id")};
    // Services is again the report's name; the rows come from Bills_c and are found by Row_id.
    static const TInvoiceKindInfo service{QStringLiteral("Print_Service"),
                                          QStringLiteral("Print_Service"),
                                          QStringLiteral("Service.fr3"),
                                          QStringLiteral("eService.fr3"),
                                          QString(),
                                          QString(),
                                          QStringLiteral("Services"),
                                          QStringLiteral("Row_id")};
    // The provider prefix is empty because the contract's caller supplies the whole provider name.
    static const TInvoiceKindInfo contract{
        QString(), QString(), QStringLiteral("Contract.fr3"), QStringLiteral("eContract.fr3"), QString(), QString(),
        QString(), QString()};
    switch (kind) {
    case TInvoiceKind::Lease:
        return lease;
    case TInvoiceKind::Damage:
        return damage;
    case TInvoiceKind::Maintenance:
        return maintenance;
    case TInvoiceKind::Service:
        return service;
    case TInvoiceKind::Contract:
        // The contract leaves the switch for the return below, which also gives the function a
        // result on every path.
        break;
    }
    return contract;
}

QString InvoiceReportFile(TInvoiceKind kind, bool arabic, bool simple)
{
    const TInvoiceKindInfo &info = InvoiceKindInfo(kind);
    // The simple flag is ignored for kinds without a simplified pair. TInvoiceOptions has it on by
    // default, so a damage invoice in English with simple set still gets eDamage.fr3.
    if (simple && !info.simpleArabicFile.isEmpty())
        return arabic ? info.simpleArabicFile : info.simpleEnglishFile;
    return arabic ? info.arabicFile : info.englishFile;
}

QString InvoiceLeaseSql()
{
    // The left joins keep the lease's row even when its tenant, estate, area or type is absent;
    // area and type are reached through the estate. The appended condition names Lease_ID without
    // a table, so a joined table with a column of that name would make it ambiguous. AreaName,
    // Section and unittype are read by name for the printed lines.
    return QStringLiteral(
        "SELECT Lease.*, Tenants.Name_a AS TenantNameA, Tenants.Name_e AS TenantNameE, Tenants.VAT_NO,"
        " Tenants.street_Name, Tenants.Remarks, Tenants.Religion_id, Tenants.Postal_code, Tenants.Phone_No,"
        " Tenants.Nation_id, Tenants.Mobile_No, Tenants.Job_ID, Tenants.Issue_place, Tenants.Is_active,"
        " Tenants.Id_type, Tenants.Id_No, Tenants.Exp_date, Tenants.District, Tenants.Country, Tenants.City,"
        " Tenants.Build_No, Tenants.Area_id, Tenants.Address AS TenAdress, Tenants.Aditional_No, Tenants.Adress,"
        " Estates.[Section], Estates.Address AS Estatesadress, [Areas].Name_a AS AreaName,"
        " [Areas].Name_e AS AreaNameE, Estate_Types.Name_a AS unittype\r\n"
        "FROM (((Lease LEFT JOIN Tenants ON (Lease.Tenant_id=Tenants.Tenant_id))"
        " LEFT JOIN Estates ON (Lease.Estate_id =Estates.Estate_id))"
        " LEFT JOIN [Areas] ON (Estates.[Area_id] =[Areas].[Area_id] ))"
        " LEFT JOIN Estate_Types ON (Estates.[Type_id] =[Estate_Types].[Type_Id] )");
}

QString InvoiceVoucherSql()
{
    // Serves both voucher sets, which differ only in the list of voucher types. The left joins
    // keep a voucher whose type, user or pay method has no match.
    return QStringLiteral(
        "SELECT Vouchers.*, VoucherTypes.Name_a AS VoucherTypeNameA, VoucherTypes.Name_e AS VoucherTypeNameE,"
        " [secUsers].User_name, [PayMethods].[Name_a] AS PayNameA, [PayMethods].[Name_e] AS PayNameE\r\n"
        "FROM ((Vouchers LEFT JOIN VoucherTypes ON Vouchers.Voucher_type = VoucherTypes.Voucher_type)"
        " LEFT JOIN secUsers ON Vouchers.User_id = [secUsers].User_id)"
        " LEFT JOIN [PayMethods] ON (Vouchers.[Pay_method] =[PayMethods].[Pay_method])");
}

QList<TInvoiceDataSet> InvoiceDataSets(TInvoiceKind kind, int leaseId, int lineId)
{
    const TInvoiceKindInfo &info = InvoiceKindInfo(kind);
    const QString lease = QString::number(leaseId);
    // Starts with a space because it is glued straight onto the end of the base queries.
    const QString byLease = QStringLiteral(" where Lease_ID= ") + lease;
    QString damages = DamagesSql + byLease;
    // For lease 12 and damage 5 the condition becomes " where Lease_ID= 12 and Damage_id=5". The
    // other kinds keep the lease's damages together.
    if (kind == TInvoiceKind::Damage)
        damages += QStringLiteral(" and Damage_id=") + QString::number(lineId);
    // These two provider names do not follow the prefix and number pattern, so they are spelled
    // out.
    const QString serviceNames = kind == TInvoiceKind::Damage ? QStringLiteral("Print_DamageServicesListdb")
                                                              : QStringLiteral("ServicesListdb");
    // ServiceNames has to come before Services, whose lookup fields point at it. The provider
    // numbers are fixed names and not positions: Services is last in the list but uses number 9.
    return {
        {TInvoiceData::Lease, QStringLiteral("Leases"), GeneralSearch(info, 1), InvoiceLeaseSql() + byLease},
        {TInvoiceData::Vouchers, QStringLiteral("Vouchers"), GeneralSearch(info, 2),
         InvoiceVoucherSql() + QStringLiteral(" where (Vouchers.Voucher_type in (") + kRentBookVoucherTypes.sqlList()
             + QStringLiteral("))and (Vouchers.Lease_ID= ") + lease + QLatin1Char(')')},
        {TInvoiceData::VoucherIns, QStringLiteral("VouchersInsur"), GeneralSearch(info, 3),
         InvoiceVoucherSql() + QStringLiteral(" where (Vouchers.Voucher_type in (") + kInsuranceVoucherTypes.sqlList()
             + QStringLiteral("))and  (Vouchers.Lease_ID= ") + lease + QLatin1Char(')')},
        {TInvoiceData::Damages, QStringLiteral("Damages"), GeneralSearch(info, 4), damages},
        {TInvoiceData::Maintenance, QStringLiteral("Maintenance"), GeneralSearch(info, 5), MaintenanceSql + byLease},
        {TInvoiceData::ServiceNames, QString(), serviceNames, ServiceNamesSql},
        {TInvoiceData::Services, QStringLiteral("Services"), GeneralSearch(info, 9), ServicesSql + byLease},
    };
}
