/*
 * Keeps descriptors for the folders under a destination root and walks down to a target folder
 * through them. It creates each missing folder with mkdirat and opens it relative to its parent,
 * so later file operations can work on descriptors instead of whole paths. TDestFolder holds the
 * root handle and two caches guarded by FLock. FWalked holds chains reached from the root and
 * FOpened holds folders opened by plain path; each is trimmed to kMaxOpen by dropping its least
 * recently used entry. If a walk that relied on cached handles fails to open a folder, every cache
 * is dropped and the walk runs once more from the root, and folders made by a failed walk are
 * removed again.
 */
#include "engine/DestFolder.h"

#include "engine/FileErrors.h"
#include "engine/FileUtils.h"
#include "engine/PathUtils.h"
#include "foundation/LangUtils.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
// Folders kept open per kind of lookup: more than a run or an archive writes into one after the
// other, far below the descriptor limit.
constexpr qsizetype kMaxOpen = 64;
// Files are only created, looked at, renamed and removed relative to a folder: a descriptor for
// that needs no read permission on the folder, as a path would not.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

QByteArray Enc(const QString& name)
{
  return QFile::encodeName(name);
}

// Resolves links and relative parts through realpath and frees the buffer it allocates; an empty
// result means the path could not be resolved, and errno is left from realpath.
QString RealPath(const QString& path)
{
  char* real = ::realpath(Enc(path).constData(), nullptr);
  if (!real)
    return QString();
  const QString r = QFile::decodeName(real);
  std::free(real);
  return r;
}

// Opens name relative to descriptor at (AT_FDCWD for a whole path), retrying while a signal
// interrupts the call; on failure it returns a negative value with errno from the last attempt,
// which callers read at once.
int OpenFolder(int at, const QByteArray& name, int extra)
{
  int fd;
  do
    fd = ::openat(at, name.constData(), kFolderFlags | extra);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Returns ceCreateDir, the one code after which ReachLocked retries without caches.
int CannotOpen(const QString& folder, int error, QString& detail)
{
  detail = SvFormat("Cannot open folder \"%s\". %s", {folder, SystemMessage(error)});
  return ceCreateDir;
}
} // namespace

// A nameMax of 0 or less makes NameMax ask the file system on first use.
TFolderHandle::TFolderHandle(int fd, const QString& path, long nameMax) : FFd(fd), FPath(path), FNameMax(nameMax) {}

TFolderHandle::~TFolderHandle()
{
  // AT_FDCWD is negative, so the shared whole-path handle closes nothing.
  if (FFd >= 0)
    ::close(FFd);
}

const TFolderRef& TFolderHandle::WholePaths()
{
  // Built once: calls through this handle take whole paths relative to the current folder, with
  // NAME_MAX as their limit.
  static const TFolderRef handle = std::make_shared<TFolderHandle>(AT_FDCWD, QString(), long(NAME_MAX));
  return handle;
}

QByteArray TFolderHandle::NameOf(const QString& path) const
{
  // Through a folder's descriptor only the last part of the path is passed, since the descriptor
  // already stands for the folder.
  return Enc(FFd == AT_FDCWD ? path : NamePart(path));
}

long TFolderHandle::NameMax() const
{
  // Racing threads may each call fpathconf, but they store a value for the same descriptor, so
  // relaxed order is enough; a failed or zero answer stores NAME_MAX, so the query is not
  // repeated.
  long limit = FNameMax.load(std::memory_order_relaxed);
  if (limit <= 0) {
    limit = ::fpathconf(FFd, _PC_NAME_MAX);
    if (limit <= 0)
      limit = NAME_MAX;
    FNameMax.store(limit, std::memory_order_relaxed);
  }
  return limit;
}

TDestFolder::TDestFolder(const QString& root) : FRoot(root) {}

TDestFolder::~TDestFolder() = default;

uint32_t TDestFolder::Umask() const
{
  // A negative FUmask means not yet read: the process umask is read once and then kept.
  int64_t mask = FUmask.load(std::memory_order_relaxed);
  if (mask < 0) {
    mask = ProcessUmask();
    FUmask.store(mask, std::memory_order_relaxed);
  }
  return uint32_t(mask);
}

TFolderRef TDestFolder::Find(QHash<QString, TEntry>& map, const QString& key)
{
  const auto it = map.find(key);
  if (it == map.end())
    return {};
  // A hit takes the next counter value, so Keep sees it as the most recently used entry.
  it->Used = ++FUse;
  return it->Ref;
}

void TDestFolder::Keep(QHash<QString, TEntry>& map, const TFolderRef& ref)
{
  // Only a new key can overflow the map: replacing an entry with the same key evicts nothing. The
  // scan is linear over at most kMaxOpen entries, and an evicted descriptor closes only when its
  // last TFolderRef goes.
  if (map.size() >= kMaxOpen && !map.contains(ref->FKey)) {
    auto oldest = map.begin();
    for (auto it = map.begin(); it != map.end(); ++it)
      if (it->Used < oldest->Used)
        oldest = it;
    map.erase(oldest);
  }
  map.insert(ref->FKey, {ref, ++FUse});
}

void TDestFolder::ForgetAll()
{
  // Handles that callers still hold stay open; the next walk reopens the root by path.
  FWalked.clear();
  FOpened.clear();
  FRootRef.reset();
}

int TDestFolder::OpenRoot(QString& detail)
{
  if (FRootRef)
    return ceSuccess;
  // The root is kept under its resolved path, so the IsSubPath test in Walk compares resolved
  // paths on both sides.
  const QString real = RealPath(FRoot);
  const int fd = real.isEmpty() ? -1 : OpenFolder(AT_FDCWD, Enc(real), 0);
  if (fd < 0)
    return CannotOpen(FRoot, errno, detail);
  auto root = std::make_shared<TFolderHandle>(fd, real);
  // FKey stays empty, so Refresh on the root splits it into no folders and reaches the root again.
  root->FWalked = true;
  FRootRef = std::move(root);
  return ceSuccess;
}

int TDestFolder::Reach(const QStringList& folders, TFolderRef& dir, QString& detail, const QString& leaf)
{
  const std::lock_guard lock(FLock);
  return ReachLocked(folders, dir, detail, leaf);
}

int TDestFolder::ReachLocked(const QStringList& folders, TFolderRef& dir, QString& detail, const QString& leaf)
{
  bool cached = false;
  int r = Walk(folders, dir, detail, leaf, cached);
  // Only a failure to open or create a folder, and only when cached handles took part, is worth a
  // second pass.
  if (r == ceCreateDir && cached) {
    // A folder that was known may have gone since: once more from the root, knowing nothing.
    ForgetAll();
    r = Walk(folders, dir, detail, leaf, cached);
  }
  return r;
}

int TDestFolder::Walk(const QStringList& folders, TFolderRef& dir, QString& detail, const QString& leaf, bool& cached)
{
  // True if the root was open already; set again below when a cached chain is used.
  cached = bool(FRootRef);
  if (const int r = OpenRoot(detail))
    return r;
  const TFolderRef root = FRootRef;

  // Checked on the text before anything is made; folders on another file system further down
  // are held against their own limit on the way.
  auto tooLong = [&] {
    // The whole path is rebuilt so PathLengthError can name the part that is too long; if it finds
    // none, the plain system text is used.
    QString relative = folders.join(QLatin1Char('/'));
    if (!leaf.isEmpty())
      relative = AddPath(relative, leaf);
    detail = PathLengthError(AddPath(FRoot, relative));
    if (detail.isEmpty())
      detail = SystemMessage(ENAMETOOLONG);
    return cePathTooLong;
  };
  // This gives the byte length of the joined path: for root "/d", folders "a" and "bc" and leaf
  // "f" it is 2+1+1, then +1+1 and +2+1, which makes 9, the length of "/d/a/bc/f"; >= PATH_MAX
  // leaves room for the terminating null.
  qsizetype length = Enc(FRoot).size() + Enc(leaf).size() + 1;
  for (const QString& name : folders) {
    const qsizetype bytes = Enc(name).size();
    if (bytes > root->NameMax())
      return tooLong();
    length += bytes + 1;
  }
  if (Enc(leaf).size() > root->NameMax() || length >= PATH_MAX)
    return tooLong();

  // The deepest folder of the chain that is known already.
  std::vector<QString> keys(size_t(folders.size()));
  for (qsizetype i = 0; i < folders.size(); ++i)
    keys[size_t(i)] = i ? keys[size_t(i - 1)] + QLatin1Char('/') + folders[i] : folders[i];
  TFolderRef cur;
  qsizetype start = folders.size();
  for (; start > 0 && !cur; --start)
    cur = Find(FWalked, keys[size_t(start - 1)]);
  if (cur) {
    // The loop's decrement also runs after the hit, which this undoes: a hit on keys[k] starts the
    // walk at folders[k+1], and a hit on the last key walks nothing.
    ++start;
    cached = true;
  } else {
    cur = root;
  }

  std::vector<std::pair<TFolderRef, QByteArray>> made; // the parent and name of each folder made
  std::vector<TFolderRef> reached;
  auto fail = [&](int code) {
    for (auto it = made.rbegin(); it != made.rend(); ++it)
      ::unlinkat(it->first->Fd(), it->second.constData(), AT_REMOVEDIR);
    return code == cePathTooLong ? tooLong() : code;
  };
  for (qsizetype i = start; i < folders.size(); ++i) {
    const QByteArray name = Enc(folders[i]);
    const QString nextPath = AddPath(cur->Path(), folders[i]);
    // Opened first: a folder that exists costs no failing attempt to create it.
    bool created = false;
    int fd = OpenFolder(cur->Fd(), name, O_NOFOLLOW);
    // EEXIST from mkdirat means the folder appeared since the open failed, so the second open
    // below takes it; 0777 is reduced by the umask.
    if (fd < 0 && errno == ENOENT) {
      if (::mkdirat(cur->Fd(), name.constData(), 0777) == 0) {
        made.emplace_back(cur, name);
        created = true;
      } else if (errno != EEXIST) {
        const int error = errno;
        if (error == ENAMETOOLONG)
          return fail(cePathTooLong);
        detail = SvFormat("Cannot create folder \"%s\". %s", {nextPath, SystemMessage(error)});
        return fail(ceCreateDir);
      }
      fd = OpenFolder(cur->Fd(), name, O_NOFOLLOW);
    }
    QString reachedPath = nextPath;
    if (fd < 0) {
      const int error = errno;
      if (error == ENAMETOOLONG)
        return fail(cePathTooLong);
      struct stat st;
      // Only a name that is a symbolic link is resolved; the link target is accepted only if its
      // resolved path lies under the resolved root.
      const bool link = ::fstatat(cur->Fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      if (link) {
        reachedPath = RealPath(nextPath);
        if (reachedPath.isEmpty() || !IsSubPath(root->Path(), reachedPath)) {
          detail = SvFormat("\"%s\" is a symbolic link that leads out of \"%s\"", {nextPath, FRoot});
          return fail(ceExtract);
        }
        // The handle keeps the target's path, so folders below it build on where the link leads.
        fd = OpenFolder(AT_FDCWD, Enc(reachedPath), 0);
      }
      if (fd < 0) {
        // A link that cannot be opened as a folder, or a file in the way, is reported as not a
        // folder.
        if (link || error == ENOTDIR) {
          detail = SvFormat("\"%s\" is not a folder", {nextPath});
          return fail(ceExtract);
        }
        return fail(CannotOpen(nextPath, error, detail));
      }
    }
    // A folder made here is on its parent's file system; one found may be a mount point.
    auto next = std::make_shared<TFolderHandle>(fd, reachedPath, created ? cur->FNameMax.load() : 0);
    next->FKey = keys[size_t(i)];
    next->FWalked = true;
    reached.push_back(next);
    cur = std::move(next);
  }
  // The leaf is held against the deepest folder's own limit, which can differ from the root's.
  if (!leaf.isEmpty() && Enc(leaf).size() > cur->NameMax())
    return fail(cePathTooLong);
  // Cached only once the walk succeeds, so a failed walk leaves no handles to folders it removed.
  for (const TFolderRef& r : reached)
    Keep(FWalked, r);
  dir = cur;
  return ceSuccess;
}

int TDestFolder::FolderOf(const QString& path, TFolderRef& dir)
{
  QString folder = FolderPart(path);
  // When there is no folder part, an absolute path lies in "/" and a relative one in the current
  // folder.
  if (folder.isEmpty())
    folder = IsAbsolutePath(path) ? QStringLiteral("/") : QStringLiteral(".");
  const std::lock_guard lock(FLock);
  return FolderOfLocked(folder, dir);
}

int TDestFolder::FolderOfLocked(const QString& folder, TFolderRef& dir)
{
  // Returns 0 or an errno value, not an engine code; the key is the folder path as given, not
  // resolved.
  if (TFolderRef known = Find(FOpened, folder)) {
    dir = std::move(known);
    return 0;
  }
  const int fd = OpenFolder(AT_FDCWD, Enc(folder), 0);
  if (fd < 0)
    return errno;
  auto opened = std::make_shared<TFolderHandle>(fd, folder);
  opened->FKey = folder;
  Keep(FOpened, opened);
  dir = std::move(opened);
  return 0;
}

int TDestFolder::Refresh(const TFolderRef& dir, TFolderRef& fresh, QString& detail)
{
  const std::lock_guard lock(FLock);
  // A walked handle is rebuilt from the root by its key; the new walk recreates a folder that has
  // gone, and all caches are dropped first since handles below it are stale too.
  if (dir->FWalked) {
    // What lay below the folder has gone with it.
    ForgetAll();
    return ReachLocked(dir->FKey.split(QLatin1Char('/'), Qt::SkipEmptyParts), fresh, detail, QString());
  }
  // A handle opened by path is only dropped and opened again by the same path.
  FOpened.remove(dir->FKey);
  const int error = FolderOfLocked(dir->FKey, fresh);
  if (error)
    detail = SystemMessage(error);
  return error ? ceCreate : ceSuccess;
}
