"""The document archive over the wire, as the archive client (a program outside this system) uses it.

Installs the built server as installed_server_test.py does (the file engine, and the PostgreSQL
engine too when PGHOST and the other PG variables are set), logs in over TCP and runs the
archive's methods by their wire names and parameter orders: a tree of folders, documents added
with their files, a check-out and a check-in (a new version), a move to another folder, a lock
and an unlock, a deletion, and the files bound to rows of a table of the client's own. After
each step, and at the end, the storage root on disk and the tables agree: every version's file
lies in the directory of its folder, every file a row of the client's table names lies in the
root, and there is no other file. Failures injected mid-way (an upload that is refused, a
folder whose directory cannot take a file) leave both as they were. Then two documents are
classified (a class, class-field values and keywords) and found again by keyword and by class
field through the document list.

    archive_test.py --build BUILD_DIR --source SOURCE_DIR
"""

import argparse
import base64
import contextlib
import os
import re
import sys
import tempfile
import zlib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installed_server_test as installed  # noqa: E402
import varnhold_client as wire  # noqa: E402

check = installed.check
USER = 1
UPLOAD_TEXT = "archive upload text 1"  # 21 characters, as the archive client sends it


def crc32(data):
    """The file's CRC-32 as the server takes it: a signed 32-bit integer with the same bits."""
    value = zlib.crc32(data)
    return value - (1 << 32) if value >= 1 << 31 else value


def b64(data):
    return base64.b64encode(data).decode("ascii")


def set_upload_text(ini):
    with open(ini, encoding="utf-8") as f:
        text = f.read()
    with open(ini, "w", encoding="utf-8") as f:
        f.write(text.rstrip("\n") + "\n\n[FileStore]\nUploadText=%s\n" % UPLOAD_TEXT)


class Archive:
    """One logged-in session of the archive client, with the storage root it works on."""

    def __init__(self, client, files, database):
        self.client = client
        self.files = files  # the storage root, where the database's folder is made by its first file
        self.database = database
        self.has_scans = False  # the client's own table of bound files, once made

    @property
    def root(self):
        return database_folder(self.files, self.database)

    def value(self, method, *params):
        return self.client.value("TMethodAdmin." + method, *params)

    def call(self, method, *params):
        return self.client.call("TMethodAdmin." + method, *params)

    def error(self):
        return self.value("ErrorMessage")

    def rows(self, name, sql):
        """The rows of the client's SQL, read through a provider of the session."""
        check(self.value("SetProviderSQLEncr", wire.letter_pairs(name), wire.free_text(sql), "") is True,
              "the provider %s is made: %s" % (name, self.error()))
        return [tuple(row) for row in self.value("AS_GetRecords", name)["rows"]]

    def exec(self, sql):
        check(self.value("Exec", wire.free_text(sql)) is True, "%s: %s" % (sql, self.error()))

    # ---- The archive's methods -----------------------------------------------------------------

    def add_folder(self, parent, caption):
        folder = self.value("DocFolderAdd", parent, caption, "", USER)
        check(isinstance(folder, int) and folder > 0, "the folder %s is added: %s" % (caption, self.error()))
        return folder

    def add_document(self, folder, name, data):
        doc = self.value("DocDocAddNew", name, "C:/scans/" + name, "0", folder, len(data), crc32(data),
                         USER, b64(data), None)
        check(isinstance(doc, int) and doc > 0, "the document %s is added: %s" % (name, self.error()))
        return doc

    def copy_out(self, folder, doc):
        data, index = self.call("DocDocCopyOut", folder, doc, USER, "C:/work/checked-out", 0)
        check(data is not None, "document %d is checked out: %s" % (doc, self.error()))
        check(self.value("FreeFileList", index) is True, "the copy-out's stream is released")
        return base64.b64decode(data)

    def check_in(self, folder, doc, data, remark):
        return self.value("DocDocCheckIn", "0", folder, doc, crc32(data), len(data), USER, b64(data),
                          remark, None)

    # ---- What the tables and the disk hold -----------------------------------------------------

    def snapshot(self):
        tables = (
            self.rows("PyFolders", "Select Folder_id, Parent_id, Caption, Doc_count, Map, Locked From Folders"),
            self.rows("PyDocs", "Select Doc_id, Folder_id, Doc_ver, Status_ID, Locked From Doc_Store"),
            self.rows("PyVersions", "Select Doc_id, Doc_ver, Folder_ID, Doc_map, Remarks From Doc_Ver"),
            self.rows("PyScansRows", "Select AutoNo, Scan_File, Thumb From PyScans") if self.has_scans else [],
        )
        return [sorted(rows, key=repr) for rows in tables], sorted(disk_files(self.root))

    def expected_files(self):
        """Where the tables say the files are, relative to the storage root."""
        maps = {folder: (m or "") for folder, m in self.rows("PyMaps", "Select Folder_id, Map From Folders")}
        versions = self.rows("PyFiles", "Select Doc_id, Doc_ver, Folder_ID, Doc_map From Doc_Ver")
        # A version's file lies with the newest version that has the same stored name: a move
        # writes a new version of the same file in the new folder and takes the file along.
        newest = {}
        for doc, ver, folder, doc_map in versions:
            if (doc, doc_map) not in newest or ver > newest[(doc, doc_map)][0]:
                newest[(doc, doc_map)] = (ver, folder)
        expected = {os.path.join(maps[folder], doc_map) if maps[folder] else doc_map
                    for (doc, doc_map), (ver, folder) in newest.items()}
        if self.has_scans:
            for row in self.rows("PyScansFiles", "Select Scan_File, Thumb From PyScans"):
                expected.update(name for name in row if name)
        return expected

    def agree(self, what, extra=()):
        """The files on disk are exactly those the tables name (and the extra ones the client keeps)."""
        on_disk = set(disk_files(self.root))
        expected = self.expected_files() | set(extra)
        check(on_disk == expected, "%s: the disk and the tables agree\n on disk only: %s\n in the tables only: %s"
              % (what, sorted(on_disk - expected), sorted(expected - on_disk)))


def database_folder(files, database):
    """The database's own folder in the storage root: its name in lower case, "-", 16 hex digits."""
    names = [name for name in os.listdir(files)
             if re.fullmatch(re.escape(database.lower()) + "-[0-9a-f]{16}", name)]
    check(len(names) == 1, "the database %s has one folder in %s: %s" % (database, files, os.listdir(files)))
    return os.path.join(files, names[0])


def disk_files(root):
    files = []
    for folder, _, names in os.walk(root):
        files += [os.path.relpath(os.path.join(folder, name), root) for name in names]
    return files


def logged_in_session(server, database, kind):
    client = wire.Connection("tcp", "127.0.0.1", server.tcp)
    client.login(wire.user_text(wire.CLIENT_MARKER, "Head office", database, "New", kind, installed.MASTER_PASSWORD),
                 wire.password_text(wire.CLIENT_KEY))
    client.call("TUserSecurity.SetDbName", wire.free_text(database))
    client.call("TMethodAdmin.setDbName", wire.free_text(database))
    client.call("TMethodAdmin.DoUpgrade")
    check(client.value("TUserSecurity.Login_User", wire.free_text(installed.ADMIN),
                       wire.free_text(installed.ADMIN_PASSWORD)) is True, "Login_User as the first administrator")
    return client


def folders_and_documents(archive):
    """A tree of folders with documents; the storage root and the tables agree after each step."""
    main = archive.add_folder(0, "Main")
    letters = archive.add_folder(main, "Letters; 2024")
    invoices = archive.add_folder(main, "Invoices")
    check(archive.value("DocFolderFullPath", letters, "\\") == "Main\\Letters; 2024", "the folder's full path")
    maps = dict(archive.rows("PyMaps", "Select Folder_id, Map From Folders"))
    for folder in (main, letters, invoices):
        check(os.path.isdir(os.path.join(archive.root, maps[folder])), "folder %d has its directory" % folder)

    first, second = b"first letter\n" * 500, b"second letter"
    letter = archive.add_document(letters, "letter.txt", first)
    note = archive.add_document(letters, "note's copy.pdf", second)
    bill = archive.add_document(invoices, "bill.pdf", b"a bill")
    archive.agree("documents added")

    # Checked out, changed and checked in: version 1 beside version 0.
    check(archive.copy_out(letters, letter) == first, "the checked-out file is the stored one")
    check(archive.rows("PyStatus", "Select Status_ID From Doc_Store Where Doc_id=%d" % letter) == [(1,)],
          "the document is checked out")
    changed = first + b"a line more\n"
    check(archive.check_in(letters, letter, changed, "changed") is True, "the check-in: %s" % archive.error())
    check(sorted(archive.rows("PyVers", "Select Doc_ver From Doc_Ver Where Doc_id=%d" % letter)) == [(0,), (1,)],
          "the document has versions 0 and 1")
    check(archive.copy_out(letters, letter) == changed, "the current version is the checked-in file")
    check(archive.value("DocDocUndoCheckout", letters, letter, USER) is True, "the check-out is undone")
    archive.agree("a version checked in")

    # Moved to the other folder, with its current file.
    check(archive.value("DocDocMove", letter, letters, invoices, USER) is True, "the move: %s" % archive.error())
    check(archive.rows("PyMoved", "Select Folder_id, Doc_ver From Doc_Store Where Doc_id=%d" % letter) == [(invoices, 2)],
          "the document is in the new folder at version 2")
    check(archive.copy_out(invoices, letter) == changed, "the moved document's file is read from its new folder")
    archive.agree("a document moved")

    # Locked and unlocked.
    check(archive.value("DocDocLock", letters, note, USER) is True, "the lock: %s" % archive.error())
    check(archive.rows("PyLock", "Select Locked From Doc_Store Where Doc_id=%d" % note)[0][0] != 0, "locked")
    check(archive.value("DocDocUnLock", letters, note, USER) is True, "the unlock: %s" % archive.error())
    check(archive.rows("PyLock", "Select Locked From Doc_Store Where Doc_id=%d" % note) == [(0,)], "unlocked")

    # Deleted with its files.
    check(archive.value("DocDocDelete", note, letters, USER) is True, "the deletion: %s" % archive.error())
    check(archive.rows("PyGone", "Select Doc_id From Doc_Store Where Doc_id=%d" % note) == [], "the row is gone")
    archive.agree("a document deleted")
    return letters, invoices, bill


def table_bound_files(archive):
    """Files bound to rows of a table of the client's own (keyed by AutoNo), stored in the root."""
    check(archive.value("MigrateTableData", "PyScans",
                        "CREATE TABLE PyScans (AutoNo integer PRIMARY KEY, Title varchar(50), Scan_File varchar(80), "
                        "Thumb varchar(80))", None, None, USER) is True, "the client's table: %s" % archive.error())
    archive.has_scans = True
    archive.exec("INSERT INTO PyScans (AutoNo, Title) VALUES (1, 'first')")
    archive.exec("INSERT INTO PyScans (AutoNo, Title) VALUES (2, 'second')")

    scan, thumb, loose = b"scan " * 4000, b"thumb", b"a file no row names"
    name = archive.value("DocDocCheckIn_4", 1, USER, "PyScans", "Scan_File", b64(scan), None, "")
    check(len(name) == 32, "DocDocCheckIn_4 stores the file: %s" % archive.error())
    archive.exec("UPDATE PyScans SET Scan_File='%s' WHERE AutoNo=1" % name)  # the caller records the name
    thumb_name = archive.value("DocDocCheckIn_3", USER, "PyScans", "Thumb", "AutoNo=1", b64(thumb), None, "")
    check(len(thumb_name) == 32, "DocDocCheckIn_3 stores the file and the row: %s" % archive.error())
    loose_name = archive.value("DocDocCheckIn_2", USER, wire.letter_pairs(UPLOAD_TEXT), b64(loose), None)
    check(len(loose_name) == 32, "DocDocCheckIn_2 stores the file under the upload text: %s" % archive.error())
    archive.agree("files bound to a row", extra=[loose_name])

    data, _ = archive.call("DocDocCopyOutForPreview_4", 1, USER, "PyScans", "", name, 0)
    check(base64.b64decode(data) == scan, "DocDocCopyOutForPreview_4 hands the file back")
    data, _ = archive.call("DocDocCopyOutForPreview_3", USER, wire.free_text("PyScans"), wire.free_text("Thumb"),
                           wire.free_text("Title='first'"), thumb_name, 0)
    check(base64.b64decode(data) == thumb, "DocDocCopyOutForPreview_3 hands the file back")
    data, _ = archive.call("DocDocCopyOutForPreview_2", USER, loose_name, 0)
    check(base64.b64decode(data) == loose, "DocDocCopyOutForPreview_2 hands the file back")
    for bad in ("../VarnholdSvr.ini", "/etc/passwd", ".."):
        check(archive.call("DocDocCopyOutForPreview_2", USER, bad, 0)[0] is None, "%s is refused" % bad)

    check(archive.value("DocDocDelete_4", 1, USER, "PyScans", "", None, None, "") is True,
          "DocDocDelete_4: %s" % archive.error())
    check(archive.rows("PyScansLeft", "Select AutoNo From PyScans") == [(2,)], "the row is gone")
    archive.agree("a bound row deleted", extra=[loose_name])
    return loose_name


def injected_failures(archive, letters, invoices, bill, extra):
    """Failures in the middle of the work leave the tables and the storage root as they were."""
    before = archive.snapshot()

    # An upload under a wrong text.
    check(archive.value("DocDocCheckIn_2", USER, wire.letter_pairs("not the upload text!!"), b64(b"x"), None) == "",
          "a wrong upload text is refused")
    check(archive.error() == "Incorrect Login", "the refusal says why: %s" % archive.error())
    # A check-in and a move into a folder whose directory cannot take a file (a file of that
    # name stands in its place: even the superuser cannot write into it).
    with blocked_directory(archive, invoices):
        check(archive.check_in(invoices, bill, b"a changed bill", "refused") is not True,
              "a check-in into a directory that cannot take the file fails")
        check(archive.error() != "", "the failed check-in says why")
    with blocked_directory(archive, letters):
        check(archive.value("DocDocMove", bill, invoices, letters, USER) is not True,
              "a move into a directory that cannot take the file fails")
        check(archive.error() != "", "the failed move says why")
    check(archive.value("DocDocCheckIn_3", USER, "PyScans", "Thumb", "AutoNo=99", b64(b"x"), None, "") == "",
          "a bound check-in without its row fails")
    after = archive.snapshot()
    check(after == before, "the failures changed nothing:\n before %s\n after  %s" % (before, after))
    archive.agree("after the injected failures", extra=extra)


def classes_and_search(archive):
    """Two documents classified with a class's fields and keywords, then found by keyword and by a
    class field through the document list ("DocList1") and the columns the server gives it."""
    archive.exec("Insert Into Classes (Class_Id, Class_Name) Values (41, 'Contracts')")
    archive.exec("Insert Into CustomFields (Field_id, Field_name, List_id) Values (51, 'Region', 0), (52, 'Year', 0)")
    archive.exec("Insert Into ClassFields (Class_id, Field_id, Allow_Inhirit) Values (41, 51, 1), (41, 52, 0)")
    folder = archive.add_folder(0, "Contracts")
    north = archive.add_document(folder, "north.pdf", b"north lease")
    south = archive.add_document(folder, "south.pdf", b"south lease")

    year, may_change = archive.call("DocGetNextClassField_ID", 41, 52, False)
    check((year, may_change) == ("1", True), "no document holds a year yet: %s %s" % (year, may_change))
    for doc, keywords, values in ((north, "lease north", "51;North|52;2023"), (south, "lease", "51;South|52;2024")):
        check(archive.value("DocUpdateFolderDocProp", doc, folder, "0", "classified", keywords, values, 41, USER)
              is True, "document %d is classified: %s" % (doc, archive.error()))
    result, keywords = archive.call("DocGetDocKeywords", north, "", USER)
    check((result, keywords) == (True, "lease north"), "the keywords are kept: %s" % keywords)
    values = archive.call("DocGetClassFieldsData", str(north), str(folder), "0", "0", "0", "")
    check(tuple(values) == (True, "51;North|52;2023"), "the class-field values are kept: %s" % values)
    year, may_change = archive.call("DocGetNextClassField_ID", 41, 52, False)
    check((year, may_change) == ("2025", False), "the next year follows the largest: %s %s" % (year, may_change))
    check(archive.value("DocCanDeleteClass", 41) is False, "a class with documents may not be deleted")

    template = ("Select D.Doc_id, D.Doc_name, :P1 From Doc_Store D Left Join (:P2) Ty On Ty.Doc_ID = D.Doc_id "
                "Where :P3 Order By D.Doc_id")
    check(archive.value("SetProviderSQLEncr", wire.letter_pairs("DocList1"), wire.free_text(template), "") is True,
          "the document list is made: %s" % archive.error())

    def search(where):
        result, names = archive.call("DocAddCalssFieldsEncrToDocListView", "51|52", wire.free_text(where), "")
        check((result, names) == (True, "[Region]|[Year]"), "the list gets the fields: %s" % archive.error())
        return [tuple(row) for row in archive.value("AS_GetRecords", "DocList1")["rows"]]

    by_keyword = "D.Doc_id in (Select Doc_id From Keywords Where Keyword = 'north')"
    check(search(by_keyword) == [(north, "north.pdf", "North", "2023")], "found by keyword")
    by_field = "D.Folder_id = %d and Ty.A52 like '*4'" % folder
    check(search(by_field) == [(south, "south.pdf", "South", "2024")], "found by class field")
    both = "D.Doc_id in (Select Doc_id From Keywords Where Keyword = 'lease')"
    check(search(both) == [(north, "north.pdf", "North", "2023"), (south, "south.pdf", "South", "2024")],
          "both documents hold the keyword")


@contextlib.contextmanager
def blocked_directory(archive, folder):
    """The folder's directory moved aside and a plain file put in its place, for the block."""
    directory = os.path.join(archive.root, dict(archive.rows("PyMaps", "Select Folder_id, Map From Folders"))[folder])
    os.rename(directory, directory + ".away")
    with open(directory, "w") as f:
        f.write("in the way")
    try:
        yield
    finally:
        os.remove(directory)
        os.rename(directory + ".away", directory)


def relations_and_assignments(archive, folder, bill):
    """Two documents related in one direction and unrelated again, a treatment relation with its
    encoded name, and a document's assignment completed once."""
    reply = archive.add_document(folder, "reply.pdf", b"a reply")
    check(archive.value("DocAddDocRelationShip", bill, reply, folder, USER) is True, "relate: %s" % archive.error())
    check(archive.value("DocISDocRelated", bill, reply, USER) is True, "the reply is related to the bill")
    check(archive.value("DocISDocRelated", reply, bill, USER) is False, "the bill is not related to the reply")
    check(archive.value("DocDeleteRelatedDoc", bill, reply, folder, USER) is True, "unrelate: %s" % archive.error())
    check(archive.value("DocISDocRelated", bill, reply, USER) is False, "no longer related")

    name = "ردّ 'أول' & 50%"
    check(archive.value("DocAddTreatmentRelationShip", "1.5", "2", folder, USER, 3, wire.free_text(name),
                        wire.free_text("a remark")) is True, "relate treatments: %s" % archive.error())
    check(archive.rows("PyTreatRel", "Select Rel_Name, Rel_Remark From Treatment_RelationShips Where Rel_id=3")
          == [(name, "a remark")], "the treatment relation keeps its decoded name and remark")
    check(archive.value("DocDeleteRelatedTreatment", "1.5", "2", folder, USER) is True,
          "unrelate treatments: %s" % archive.error())
    check(archive.rows("PyTreatRel", "Select Rel_id From Treatment_RelationShips") == [], "the treatment relation is gone")

    archive.exec("Insert Into Doc_Assignent (Assignment_Id, Doc_id, Folder_id, Assign_Date, Complete_Date) "
                 "Values (9, %d, %d, 20240101, 20240315)" % (reply, folder))
    archive.exec("Update Doc_Store Set Current_Assignment_Id=9 Where Doc_id=%d" % reply)
    check(archive.value("DocMarkAssignedTaskComplted", bill, USER) is False, "a document without an assignment")
    check(archive.value("DocMarkAssignedTaskComplted", reply, USER) is True, "the assignment is completed")
    check(archive.value("DocMarkAssignedTaskComplted", reply, USER + 1) is True, "completing it again is no failure")
    admin_id = archive.rows("PyAdmin", "Select User_id From secUsers Where User_name = '%s'" % installed.ADMIN)[0][0]
    check(archive.rows("PyAssign", "Select Actual_Days, Completed_User_ID From Doc_Assignent Where Assignment_Id=9")
          == [(74, admin_id)],
          "completed once, by the session's user (not the number sent), two months and 14 days after it was assigned")


def not_logged_in(server, database, kind):
    """A session that has not logged in reaches none of the archive's methods."""
    client = wire.Connection("tcp", "127.0.0.1", server.tcp)
    try:
        client.login(wire.user_text(installed.ADMIN, "Head office", database, "Exist", kind),
                     wire.password_text(installed.ADMIN_PASSWORD))
        client.call("TMethodAdmin.setDbName", wire.free_text(database))
        for method, params in (("DocFolderAdd", (0, "Refused", "", USER)),
                               ("DocDocCheckIn_4", (0, USER, "", "", b64(b"x"), None, "")),
                               ("DocDocCopyOutForPreview_2", (USER, "x", 0))):
            try:
                client.call("TMethodAdmin." + method, *params)
                raise AssertionError(method + " answers a session that has not logged in")
            except wire.WireError as refusal:
                check(refusal.code == -32003, "%s: the login gate's code: %s" % (method, refusal.code))
    finally:
        client.close()


def run_engine(server, database, kind):
    set_upload_text(server.ini)
    server.start()
    try:
        client = logged_in_session(server, database, kind)
        try:
            archive = Archive(client, os.path.join(server.folder, "Files"), database)
            letters, invoices, bill = folders_and_documents(archive)
            loose = table_bound_files(archive)
            injected_failures(archive, letters, invoices, bill, [loose])
            relations_and_assignments(archive, invoices, bill)
            classes_and_search(archive)
        finally:
            client.close()
        not_logged_in(server, database, kind)
    finally:
        server.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    engines = ["file"] + (["postgres"] if os.environ.get("PGHOST") else [])
    with tempfile.TemporaryDirectory() as root:
        for engine in engines:
            print("engine:", engine, flush=True)
            server = installed.Server(args.build, args.source, root, engine)
            database = "Archive" if engine == "file" else "vhtest_archive_%d" % os.getpid()
            kind = "Access" if engine == "file" else "SQLServer"
            try:
                run_engine(server, database, kind)
            finally:
                server.kill()
                if engine == "postgres":
                    installed.drop_postgres_database(database)
    print("the archive client worked on", ", ".join(engines))


if __name__ == "__main__":
    main()
