#pragma once
// Makes the restore program, for the current user, the program that opens the suite's backup
// files (".gz", ".gze", ".enc") when they are opened in a file manager, and takes that back.
// What is written is ours alone: taking it back leaves what other programs set.
//
// On a freedesktop desktop that is: the two file types of the suite (a MIME package in the
// user's data folder; ".gz" is the system's application/gzip), a desktop entry in the user's
// applications folder, and the program at the head of the user's defaults in "mimeapps.list";
// then the MIME and desktop databases are brought up to date where their tools exist.

#include <QString>
#include <QStringList>
#include <functional>

// The folders by the freedesktop rules; System() takes them from the environment, tests give
// folders of their own.
class TMimeAppsList;

struct TAssocPlaces {
  QString DataHome;         // XDG_DATA_HOME
  QString ConfigHome;       // XDG_CONFIG_HOME
  QStringList SystemData;   // XDG_DATA_DIRS
  QStringList SystemConfig; // XDG_CONFIG_DIRS
  QStringList Desktops;     // XDG_CURRENT_DESKTOP, in lower case
  static TAssocPlaces System();
};

// What a change did not achieve. Each error names the file and the cause; notes say where the
// change was made but another setting still decides.
struct TAssocOutcome {
  QStringList Errors;
  QStringList Notes;
  bool Ok() const { return Errors.isEmpty(); }
};

// The default program of a file type and the file of the user's or system's choices that makes
// it so; both empty when none is set.
struct TMimeDefault {
  QString DesktopId;
  QString ChoiceFile;
  bool operator==(const TMimeDefault&) const = default;
};

// The question before a change, and the message after it: what was done, or what could not be
// written and why, then the notes.
QString AssocQuestion();
QString AssocOutcomeText(const TAssocOutcome& outcome, bool set);

class TFileAssociation {
public:
  // `executable`: the program that is to open the files; `iconFile`: its icon where the icon
  // theme has none (a program that is not installed).
  TFileAssociation(const QString& executable, const QString& iconFile,
                   const TAssocPlaces& places = TAssocPlaces::System());

  // The file types, ".gz" first.
  static QStringList MimeTypes();
  // The desktop entry's name, which is also the program's name on the desktop.
  static QString DesktopId();

  TAssocOutcome Set() const;
  TAssocOutcome Remove() const;
  // The program that opens `mimeType` for this user: the first entry of the first list of
  // defaults that names an installed desktop entry, the desktop's own lists before the common.
  TMimeDefault DefaultFor(const QString& mimeType) const;
  // Whether every file type opens with this program.
  bool IsSet() const;

  QString EntryFile() const;
  QString MimePackageFile() const;
  QString ChoicesFile() const;
  // The desktop entry as Set() writes it.
  QString EntryText() const;

private:
  bool PlacesKnown(TAssocOutcome& outcome) const;
  bool EntryInstalled(const QString& id) const;
  bool EntryIsOurs() const;
  QString IconValue() const;
  // Edits the user's choices; `edit` returns whether it changed anything.
  void EditChoices(const std::function<bool(TMimeAppsList&)>& edit, TAssocOutcome& outcome) const;
  void UpdateDatabases(TAssocOutcome& outcome) const;

  QString FExecutable;
  QString FIconFile;
  TAssocPlaces FPlaces;
};
