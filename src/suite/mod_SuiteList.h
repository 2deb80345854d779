#pragma once

// The suite configuration: which applications make up the suite, where their programs are and
// by which server GUID they are reached.
//
//   <suite>
//     <component>
//       <name>nodewise</name>                 application ID, for lookups (case ignored)
//       <guid>{...}</guid>                    its server GUID, registry form
//       <exe>nodewise</exe>                   program; relative to the running program's folder
//       <icon>nodewise.png</icon>             relative to the configuration file's folder
//       <hasrecents>1</hasrecents>            "1": it keeps a recent-files list
//       <recentsflt>*.nw</recentsflt>         filter of its recent files
//       <showmode>1</showmode>                show command for starting it (1 when not a number)
//       <autostart>0</autostart>              "1": started with the suite
//       <locales><language id="it-IT">Mappe</language>...</locales>
//     </component>
//     ...
//   </suite>
//
// The first component listed is the suite's controller. Beside the file, every sub-folder of a
// folder "components" that holds a "component.xml" adds its components, in sorted order of
// those files, after the main file's.
//
// Where the file is: "nodewise/component.xml" in the user's configuration folder
// ($XDG_CONFIG_HOME, ~/.config when unset), then in each folder of $XDG_CONFIG_DIRS (/etc/xdg
// when unset), then "component.xml" beside the running program; the first that exists is the
// suite's (FindSuiteConfigFile).
//
// Files are read with bounds: a file over 1 MiB or of more than 256 components is read up to
// those bounds, and a component without a name or with a GUID that is not in registry form is
// skipped.

#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <vector>

class TCSP_Client;

constexpr qint64 SuiteMaxConfigFileSize = 1024 * 1024;
constexpr int SuiteMaxComponents = 256;

class TSuiteComponent {
public:
  QString Name;
  QString GUID; // registry form
  QString ClientGUID;
  QString Exe;  // absolute once loaded (empty: no program to start)
  QString Icon; // absolute once loaded
  bool HasRecents = false;
  QString RecentsFlt;
  int ShowMode = 1;
  bool AutoStart = false;
  QStringList Locales; // "locale id=name"
  // The client to this application, made and owned by the communicator; null before it starts.
  TCSP_Client* Client = nullptr;

  // The name in a locale (compared without case), else Name.
  QString GetLocaleName(const QString& aLocale) const;
};

class TSuiteList {
public:
  TSuiteList() = default;
  TSuiteList(const TSuiteList&) = delete;
  TSuiteList& operator=(const TSuiteList&) = delete;

  // Adds the components of the file and of its "components" sub-folders; nothing when the name
  // is empty or the file is missing. Does not clear the list first.
  void Load(const QString& aFileName);
  void Clear();
  int Count() const { return int(FItems.size()); }
  // By name, case ignored; null when none.
  TSuiteComponent* GetSuiteComponent(const QString& aName) const;
  // Null out of range.
  TSuiteComponent* GetSuiteComponent(int aIndex) const;
  TSuiteComponent* GetSuiteComponentFromClientGUID(const QString& aGUID) const;
  // Index of the first component whose name is exactly aName (case included); -1 when none.
  int GetSuiteComponentPos(const QString& aName) const;

private:
  void LoadFile(const QString& aFileName);
  std::vector<std::unique_ptr<TSuiteComponent>> FItems;
};

// A program path of the configuration made absolute: an absolute path stays, any other is taken
// relative to ProgramFolder (the running program's folder). "\" separators are read as "/".
QString ExpandProgramPath(const QString& Path, const QString& ProgramFolder);

// The suite's configuration file in the search order above; empty when there is none.
QString FindSuiteConfigFile();
// The files FindSuiteConfigFile looks at, in order.
QStringList SuiteConfigSearchPath();
