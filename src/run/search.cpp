// Finding files along search paths, and the one place files are opened.
//
// A path is a list of directories separated by ";" or ":".  An empty
// element is the current directory; "~" at the start of an element is the
// home directory.  Bitmap font paths may also hold escapes (%f %d %b %m %p
// %%) that build the whole file name from the font name and resolution.
//
// An element ending in "//" stands for a whole tree: the folder and every
// folder below it, the folder itself first, then its subfolders in name
// order, depth first.  In a bitmap font pattern the "//" may stand in the
// folder part ("/pk//%f.%dpk").  Font trees hold thousands of files, so a tree
// is read once per run into a list of folders and an index from file name
// to the folders that hold it; a lookup then opens only files that exist.
//
// A folder holding an "ls-R" file (TeX's file name database: a line
// "./sub/folder:" or "/abs/folder:" and then the names in that folder) is
// not walked: the database answers for it and every folder below it, and
// a file it does not list is not looked for there.  Only "//" searches use
// databases; a folder named plainly is always looked at.
//
// "$TEXMF" at the start of an element stands for each of TeX's trees in
// turn (see texmftrees).
#include "run/search.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "run/trovix.h"

char realnameoffile[MAXPATHNAME + 1];
char passedover[MAXPATHNAME + 1];
char *mfmode;

// What the search under way takes (S_* below): set by the search
// functions for the length of one search.
enum { S_REGULAR = 1, S_NOTHERE = 2 };
static int accepting;

static char *home;              // HOME, looked up at the first "~"

struct filetree {
    std::vector<std::string> folders;                           // search order
    std::vector<int> dbplaces;          // folders with an ls-R: their database answers
    std::unordered_map<std::string, int> folderindex;           // folder -> place
    std::unordered_map<std::string, std::vector<int>> holders;  // file -> folders
};
static std::unordered_map<std::string, filetree> trees;         // by root

// One ls-R file, mapped whole.  A run looks up a few dozen names in a file
// of a few hundred thousand, so building the index is what costs, and a
// hash table built by random stores into megabytes waits on memory at each
// name.  The name lines are appended instead, with their hash, to one of
// 1024 groups by the hash's top bits: a store to the end of one of 1024
// lists stays in the cache, and a lookup reads one group of a few hundred
// entries.  A name's folder is found by bisection in the folder lines.
enum { DBGROUPBITS = 10 };
struct filedb {
    std::string root;                   // the folder holding ls-R
    const char *text = nullptr;
    size_t size = 0;
    std::vector<std::vector<uint64_t>> groups;  // hash << 32 | offset
    size_t names = 0;
    std::vector<uint32_t> folderlines;  // offsets of folder lines, ascending
    ~filedb();
};
static std::unordered_map<std::string, std::unique_ptr<filedb>> databases;  // by root
static std::unordered_map<std::string, filedb *> coveredby;     // search root -> db

static std::vector<std::string> texmf;  // TeX's trees, once known
static bool texmfknown;

void resetsearch(void)
{
    realnameoffile[0] = 0;
    passedover[0] = 0;
    accepting = 0;
    mfmode = nullptr;
    home = nullptr;
    trees.clear();
    databases.clear();
    coveredby.clear();
    texmf.clear();
    texmfknown = false;
}

void forgetfiletrees(void)
{
    trees.clear();
    databases.clear();
    coveredby.clear();
}

#ifdef TROVIX_FUZZING
FILE *(*openhook)(const char *name, const char *mode);
#endif

FILE *my_real_fopen(const char *name, const char *mode)
{
    if (debug_flag & D_FILES)
        fprintf(stderr, "<%s(%s)> ", name, mode);
#ifdef TROVIX_FUZZING
    if (openhook)
        return openhook(name, mode);
#endif
    FILE *f = fopen(name, mode);
    // A directory opens for reading here, but is never the file we want.
    if (f) {
        struct stat st;
        if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
            fclose(f);
            f = nullptr;
        }
    }
    if (debug_flag & D_FILES)
        fputs(f ? "succeeded\n" : "failed\n", stderr);
    return f;
}

// Files that are read to their end are taken only when they are regular
// files: reading a device such as /dev/zero never ends, and opening a
// pipe waits for a writer.  Nothing else is opened at all, and the open
// itself does not wait, should the name change meanwhile.
static FILE *openregular(const char *name, const char *mode)
{
    if (debug_flag & D_FILES)
        fprintf(stderr, "<%s(%s)> ", name, mode);
#ifdef TROVIX_FUZZING
    if (openhook)
        return openhook(name, mode);
#endif
    FILE *f = nullptr;
    struct stat st;
    if (stat(name, &st) == 0 && !S_ISREG(st.st_mode)) {
        snprintf(passedover, sizeof passedover, "%s", name);
    } else {
        int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
            f = fdopen(fd, mode);
        if (!f && fd >= 0)
            close(fd);
    }
    if (debug_flag & D_FILES)
        fputs(f ? "succeeded\n" : "failed\n", stderr);
    return f;
}

// The current folder, to know a file found there by its folder.
bool incurrentfolder(const char *name)
{
    const char *slash = strrchr(name, '/');
    std::string dir = slash ? std::string(name, (size_t)(slash - name + 1)) : ".";
    struct stat here, there;
    return stat(".", &here) == 0 && stat(dir.c_str(), &there) == 0 &&
           here.st_dev == there.st_dev && here.st_ino == there.st_ino;
}

bool foundincurrentfolder(void)
{
    return realnameoffile[0] && incurrentfolder(realnameoffile);
}

static FILE *openaccepted(const char *name, const char *mode)
{
    if ((accepting & S_NOTHERE) && incurrentfolder(name)) {
        if (access(name, F_OK) == 0)
            snprintf(passedover, sizeof passedover, "%s", name);
        return nullptr;
    }
    return accepting & S_REGULAR ? openregular(name, mode) : my_real_fopen(name, mode);
}

static const char *homedir(void)
{
    if (!home) {
        const char *h = getenv("HOME");
        home = newstring(h ? h : ".");
    }
    return home;
}

static int isseparator(char c)
{
    return c == ';' || c == ':';
}

// The full name of one trial, built piece by piece; a piece that would
// not fit stops the run before anything is written past the buffer.
struct trialname {
    char buf[MAXPATHNAME + 1];
    size_t len;
    long tree;                  // where a "//" split the element, or -1
    bool toolong;               // a name no file can have: not tried
};

[[noreturn]] static void overran(const trialname *t, const char *s, size_t n)
{
    fatal("! overran allocated storage in search() for %.*s%.*s", (int)t->len, t->buf, (int)n, s);
}

// A name too long for the buffer stops the run, but for files read to
// their end: those names come from documents, and such a file is only
// not there.
static void addtext(trialname *t, const char *s, size_t n)
{
    if (t->len + n > MAXPATHNAME && (accepting & S_REGULAR)) {
        t->toolong = true;
        return;
    }
    if (t->len + n > MAXPATHNAME)
        overran(t, s, n);
    memcpy(t->buf + t->len, s, n);
    t->len += n;
    t->buf[t->len] = 0;
}

static void addstring(trialname *t, const char *s)
{
    addtext(t, s, strlen(s));
}

static void addnumber(trialname *t, unsigned n)
{
    char num[16];
    snprintf(num, sizeof num, "%u", n);
    addstring(t, num);
}

static const char *modefordpi(int dpi)
{
    switch (dpi) {
    case 300: return "imagen";
    case 400: return "nexthi";
    case 635: return "linolo";
    case 1270: return "linohi";
    case 2540: return "linosuper";
    }
    return nullptr;
}

static const char *currentmode(void)
{
    if (!mfmode) {
        const char *m = modefordpi(actualdpi);
        if (!m)
            fatal("! MF mode not set, but used in pk path");
        mfmode = newstring(m);
    }
    return mfmode;
}

// Starts an element at *pp: the home directory for a leading "~", and the
// data root taken as it is, so that a "%", ";" or ":" in the folder the
// program was installed in is neither an escape nor a separator.
static void addstart(trialname *t, const char **pp)
{
    const char *p = *pp;
    const char *root = dataroot();
    size_t n = strlen(root);
    if (n > 0 && strncmp(p, root, n) == 0 &&
        (p[n] == 0 || p[n] == '/' || isseparator(p[n]))) {
        addtext(t, root, n);
        *pp = p + n;
        return;
    }
    if (*p != '~')
        return;
    p++;
    if (*p && !isseparator(*p) && *p != '/')
        fatal("! ~username in path???");
    addstring(t, homedir());
    *pp = p;
}

// Copies the text of the element from p to q, noting the first "//" in it
// (the end of a tree's root) and dropping the slashes that make it.  A
// "//" with nothing before it is only the root folder written twice.
static void addliteral(trialname *t, const char *p, const char *q)
{
    const char *s = p;
    if (t->tree < 0) {
        if (t->len == 0)
            while (s < q && *s == '/')
                s++;
        while (s + 1 < q && !(s[0] == '/' && s[1] == '/'))
            s++;
    }
    if (t->tree >= 0 || s + 1 >= q) {
        addtext(t, p, (size_t)(q - p));
        return;
    }
    addtext(t, p, (size_t)(s - p));
    t->tree = (long)t->len;
    while (s < q && *s == '/')
        s++;
    addtext(t, s, (size_t)(q - s));
}

// Copies the rest of the element, expanding escapes when pk is set.
// Returns 1 when the element held an escape (it then names the whole file).
static int addelement(trialname *t, const char **pp, int pk,
                      const char *fontname, unsigned dpi)
{
    const char *p = *pp;
    int escapes = 0;
    while (*p && !isseparator(*p)) {
        if (!pk || *p != '%') {
            const char *q = p;
            while (*q && !isseparator(*q) && (!pk || *q != '%'))
                q++;
            addliteral(t, p, q);
            p = q;
            continue;
        }
        escapes = 1;
        switch (p[1]) {
        case 'f': addstring(t, fontname ? fontname : ""); break;
        case 'd': addnumber(t, dpi); break;
        case 'b': addnumber(t, (unsigned)actualdpi); break;
        case 'm': addstring(t, currentmode()); break;
        case 'p': addstring(t, "pk"); break;
        case '%': addstring(t, "%"); break;
        default: fatal("! bad format character in pk path");
        }
        p += 2;
    }
    *pp = p;
    return escapes;
}

// --- TeX's trees ------------------------------------------------------------

std::string findprogram(const char *prog)
{
    const char *path = getenv("PATH");
    for (const char *p = path ? path : ""; *p;) {
        const char *e = strchr(p, ':');
        size_t n = e ? (size_t)(e - p) : strlen(p);
        std::string file = (n ? std::string(p, n) : std::string(".")) + "/" + prog;
        struct stat st;
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0)
            return file;
        if (!e)
            break;
        p = e + 1;
    }
    return "";
}

// TeX's notation for lists of trees: "{a,b}c" is "ac" and "bc", braces
// nest.  Lists too large for any installation are cut short.
static void expandbraces(const std::string &s, std::vector<std::string> *out)
{
    size_t open = s.find('{');
    if (open == std::string::npos || out->size() > 1000) {
        out->push_back(s);
        return;
    }
    std::vector<std::string> alts;
    size_t start = open + 1, close = std::string::npos;
    int level = 0;
    for (size_t i = open; i < s.size() && close == std::string::npos; i++) {
        if (s[i] == '{') {
            level++;
        } else if (s[i] == '}' && --level == 0) {
            alts.push_back(s.substr(start, i - start));
            close = i;
        } else if (s[i] == ',' && level == 1) {
            alts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    if (close == std::string::npos) {
        out->push_back(s);              // unbalanced: dropped for its brace
        return;
    }
    for (const std::string &a : alts)
        expandbraces(s.substr(0, open) + a + s.substr(close + 1), out);
}

// Splits a list at ":" and ";" outside braces, expanding the braces.
static void splittrees(const std::string &list, std::vector<std::string> *out)
{
    int level = 0;
    size_t start = 0;
    for (size_t i = 0; i <= list.size(); i++) {
        char c = i < list.size() ? list[i] : ':';
        if (c == '{')
            level++;
        else if (c == '}')
            level--;
        else if ((c == ':' || c == ';') && level <= 0) {
            expandbraces(list.substr(start, i - start), out);
            start = i + 1;
            level = 0;
        }
    }
}

// The trees kpsewhich names: one call, TEXMF in its own notation.
static void askkpsewhich(const std::string &kpsewhich, std::vector<std::string> *out)
{
    std::string cmd = "'";
    for (char c : kpsewhich)
        cmd += c == '\'' ? std::string("'\\''") : std::string(1, c);
    cmd += "' -var-value=TEXMF 2>/dev/null";
    fflush(stdout);
    fflush(stderr);
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return;
    char *line = nullptr;
    size_t size = 0;
    ssize_t n = getline(&line, &size, p);
    pclose(p);
    if (n > 0)
        splittrees(std::string(line, line[n - 1] == '\n' ? (size_t)n - 1 : (size_t)n), out);
    free(line);
}

// The newest TeX Live under /usr/local/texlive: the folder with the
// largest year.
static std::string texlivehome(void)
{
    DIR *d = opendir("/usr/local/texlive");
    if (!d)
        return "";
    std::string best;
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() == 4 && std::all_of(n.begin(), n.end(), ::isdigit) && n > best)
            best = n;
    }
    closedir(d);
    return best.empty() ? best : "/usr/local/texlive/" + best;
}

static void defaulttrees(std::vector<std::string> *out)
{
    const char *h = getenv("TEXMFHOME");
    out->push_back(h && *h ? h : "~/texmf");
    for (const char *t : {"/usr/local/share/texmf", "/usr/share/texmf",
                          "/usr/share/texlive/texmf-dist", "/var/lib/texmf"})
        out->push_back(t);
    std::string tl = texlivehome();
    if (!tl.empty()) {
        out->push_back("/usr/local/texlive/texmf-local");
        out->push_back(tl + "/texmf-var");
        out->push_back(tl + "/texmf-dist");
    }
}

// Keeps a tree that exists, once; "!!" (search the database only) is
// what every tree with a database gets here anyway.
static void addtree(std::string t)
{
    if (t.compare(0, 2, "!!") == 0)
        t.erase(0, 2);
    if (t.empty() || t.find_first_of("${}") != std::string::npos)
        return;
    if (t[0] == '~' && (t.size() == 1 || t[1] == '/'))
        t = homedir() + t.substr(1);
    while (t.size() > 1 && t.back() == '/')
        t.pop_back();
    struct stat st;
    if (t.size() > MAXPATHNAME || stat(t.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    if (std::find(texmf.begin(), texmf.end(), t) == texmf.end())
        texmf.push_back(t);
}

const std::vector<std::string> &texmftrees(void)
{
    if (texmfknown)
        return texmf;
    texmfknown = true;
    std::vector<std::string> found;
    if (const char *env = getenv("TROVIXTREES")) {
        splittrees(env, &found);
    } else {
        std::string kpsewhich = findprogram("kpsewhich");
        if (!kpsewhich.empty())
            askkpsewhich(kpsewhich, &found);
        if (found.empty())
            defaulttrees(&found);
    }
    for (const std::string &t : found)
        addtree(t);
    if (debug_flag & D_PATHS) {
        fputs("TeX trees:", stderr);
        for (const std::string &t : texmf)
            fprintf(stderr, " %s", t.c_str());
        fputc('\n', stderr);
    }
    return texmf;
}

// --- Trees -----------------------------------------------------------------

static std::string joined(const std::string &dir, const std::string &name)
{
    if (!dir.empty() && dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

// Adds dir and, depth first in name order, the folders below it.  A folder
// met a second time (a link loop, or another way to the same folder) and a
// folder that cannot be read are left out; so are folders whose names are
// too long for any file in them to be opened.
static void readfolder(filetree *t, const std::string &dir,
                       std::set<std::pair<dev_t, ino_t>> *seen)
{
    struct stat st;
    if (dir.size() >= MAXPATHNAME || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    if (!seen->insert({st.st_dev, st.st_ino}).second)
        return;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    int place = (int)t->folders.size();
    t->folders.push_back(dir);
    t->folderindex[dir] = place;
    std::vector<std::string> subfolders, files;
    bool hasdb = false;
    while (struct dirent *e = readdir(d)) {
        const char *name = e->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        bool isdir = e->d_type == DT_DIR;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat s;
            isdir = stat(joined(dir, name).c_str(), &s) == 0 && S_ISDIR(s.st_mode);
        }
        if (isdir)
            subfolders.push_back(name);
        else
            files.push_back(name);
        hasdb = hasdb || (!isdir && strcmp(name, "ls-R") == 0);
    }
    closedir(d);
    // The walk's own root has no database (one would have answered for
    // the whole tree); a folder below it with one is left to it.
    if (hasdb && place > 0) {
        t->dbplaces.push_back(place);
        return;
    }
    for (const std::string &f : files)
        t->holders[f].push_back(place);
    std::sort(subfolders.begin(), subfolders.end());
    for (const std::string &s : subfolders)
        readfolder(t, joined(dir, s), seen);
}

static filetree *gettree(const std::string &root)
{
    auto it = trees.find(root);
    if (it != trees.end())
        return &it->second;
    filetree *t = &trees[root];
#ifdef TROVIX_FUZZING
    // Under the open hook the files are in memory: a fuzzed path must not
    // walk the disk.
    if (openhook)
        return t;
#endif
    std::set<std::pair<dev_t, ino_t>> seen;
    readfolder(t, root, &seen);
    return t;
}

// The places (in search order) of the folders D of tree t in which D/rel
// may exist.  Without a "/" in rel the index answers; otherwise a file
// "x/y/name" can only be in a folder D whose subfolder D/x/y holds name.
// A name that climbs with ".." (or holds ".") has to be tried everywhere.
static std::vector<int> candidates(const filetree *t, const std::string &rel)
{
    std::vector<int> places;
    std::string padded = "/" + rel + "/";
    if (padded.find("/./") != std::string::npos || padded.find("/../") != std::string::npos) {
        for (int i = 0; i < (int)t->folders.size(); i++)
            places.push_back(i);
        return places;
    }
    size_t slash = rel.rfind('/');
    auto h = t->holders.find(slash == std::string::npos ? rel : rel.substr(slash + 1));
    if (h == t->holders.end())
        return places;
    if (slash == std::string::npos)
        return h->second;
    std::string tail = "/" + rel.substr(0, slash);
    for (int f : h->second) {
        const std::string &folder = t->folders[f];
        if (folder.size() <= tail.size() ||
            folder.compare(folder.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        auto d = t->folderindex.find(folder.substr(0, folder.size() - tail.size()));
        if (d != t->folderindex.end())
            places.push_back(d->second);
    }
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    return places;
}


// --- File name databases ---------------------------------------------------

filedb::~filedb()
{
    if (text)
        munmap((void *)text, size);
}

// Names are hashed eight bytes at a time, and while a database is read the
// same words are looked at for the line end: one pass over the text.
static inline uint64_t hashword(uint64_t h, uint64_t w)
{
    h = (h ^ w) * 0xff51afd7ed558ccdull;
    return h ^ (h >> 32);
}

// The last bytes (fewer than eight) and the length finish the hash.
static inline uint32_t hashend(uint64_t h, uint64_t tail, size_t n)
{
    h = ((h ^ tail) * 0xc4ceb9fe1a85ec53ull) ^ n;
    h *= 0xff51afd7ed558ccdull;
    return (uint32_t)(h ^ (h >> 29));
}

static const uint64_t hashstart = 0x9e3779b97f4a7c15ull;

// Bytes s[0..n) as a little-endian word.
static inline uint64_t tailword(const char *s, size_t n)
{
    uint64_t w = 0;
    for (size_t i = 0; i < n; i++)
        w |= (uint64_t)(unsigned char)s[i] << (8 * i);
    return w;
}

static inline uint32_t hashname(const char *s, size_t n)
{
    uint64_t h = hashstart;
    size_t i = 0;
    for (; n - i >= 8; i += 8)
        h = hashword(h, tailword(s + i, 8));
    return hashend(h, tailword(s + i, n - i), n);
}

// The length of the line at p (up to a line end or the end of the left
// bytes) and the hash of its bytes, as hashname gives it.
static inline size_t hashline(const char *p, size_t left, uint32_t *hash)
{
    uint64_t h = hashstart;
    size_t n = 0;
    if (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
        for (; left - n >= 8; n += 8) {
            uint64_t w;
            memcpy(&w, p + n, 8);
            uint64_t x = w ^ 0x0a0a0a0a0a0a0a0aull;     // a line end becomes a zero byte
            uint64_t zero = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
            if (zero) {
                size_t k = (size_t)__builtin_ctzll(zero) / 8;
                *hash = hashend(h, k ? w & (~0ull >> (64 - 8 * k)) : 0, n + k);
                return n + k;
            }
            h = hashword(h, w);
        }
    }
    const char *nl = (const char *)memchr(p + n, '\n', left - n);
    size_t end = nl ? (size_t)(nl - p) : left;
    *hash = hashname(p, end);
    return end;
}

// The line at offset at, without its line end.
static size_t linelength(const filedb *db, size_t at)
{
    const char *nl = (const char *)memchr(db->text + at, '\n', db->size - at);
    size_t n = nl ? (size_t)(nl - (db->text + at)) : db->size - at;
    if (n > 0 && db->text[at + n - 1] == '\r')
        n--;
    return n;
}

static bool samename(const filedb *db, uint32_t at, const char *name, size_t n)
{
    return db->size - at >= n && memcmp(db->text + at, name, n) == 0 &&
           (at + n == db->size || db->text[at + n] == '\n' || db->text[at + n] == '\r');
}

static void parsedb(filedb *db)
{
    const char *text = db->text;
    size_t size = db->size;
    db->groups.resize((size_t)1 << DBGROUPBITS);
    size_t each = (size >> DBGROUPBITS) / 12 + 4;       // a name line is 12 bytes or more
    for (auto &g : db->groups)
        g.reserve(each);
    for (size_t at = 0; at < size;) {
        const char *line = text + at;
        uint32_t h;
        size_t n = hashline(line, size - at, &h);
        size_t next = at + n + 1;
        if (n > 0 && line[n - 1] == '\r')
            h = hashname(line, --n);
        if (n == 0 || line[0] == '%' || (n == 1 && line[0] == '.') ||
            (n == 2 && line[0] == '.' && line[1] == '.')) {
        } else if (line[n - 1] == ':') {
            db->folderlines.push_back((uint32_t)at);
        } else {
            db->groups[h >> (32 - DBGROUPBITS)].push_back((uint64_t)h << 32 | at);
            db->names++;
        }
        at = next;
    }
}

// The database in folder root, read at its first use; null when there
// is none or it cannot be read.
static filedb *loaddb(const std::string &root)
{
    auto it = databases.find(root);
    if (it != databases.end())
        return it->second.get();
    std::unique_ptr<filedb> db(new filedb);
    db->root = root;
    std::string file = joined(root, "ls-R");
    FILE *f = my_real_fopen(file.c_str(), "rb");
    struct stat st;
    if (f && fstat(fileno(f), &st) == 0 && st.st_size > 0 && (uint64_t)st.st_size < UINT32_MAX) {
        void *m = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                       fileno(f), 0);
        if (m != MAP_FAILED) {
            db->text = (const char *)m;
            db->size = (size_t)st.st_size;
        }
    }
    if (f)
        fclose(f);
    if (db->text)
        parsedb(db.get());
    else
        db.reset();
    if (db && (debug_flag & D_PATHS))
        fprintf(stderr, "Read %s: %zu names in %zu folders\n", file.c_str(), db->names,
                db->folderlines.size());
    filedb *r = db.get();
    databases[root] = std::move(db);
    return r;
}

// The database that answers for folder dir: the nearest ls-R in it or
// in a folder above it.
static filedb *coveringdb(const std::string &dir)
{
    auto it = coveredby.find(dir);
    if (it != coveredby.end())
        return it->second;
    filedb *db = nullptr;
    std::string d = dir;
    while (!d.empty()) {
        std::string file = joined(d, "ls-R");
        struct stat st;
        if (file.size() <= MAXPATHNAME && stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            db = loaddb(d);
            break;
        }
        size_t slash = d.rfind('/');
        if (slash == std::string::npos || d == "/")
            break;
        d = slash == 0 ? std::string("/") : d.substr(0, slash);
    }
    coveredby[dir] = db;
    return db;
}

// The folder of a name line: "/abs" as it stands, "./sub" and "sub" below
// the root; "./", "." and names before any folder line are the root.
static std::string folderof(const filedb *db, uint32_t at)
{
    auto f = std::upper_bound(db->folderlines.begin(), db->folderlines.end(), at);
    if (f == db->folderlines.begin())
        return db->root;
    const char *s = db->text + f[-1];
    size_t n = linelength(db, f[-1]) - 1;       // without the colon
    while (n > 1 && s[n - 1] == '/')
        n--;
    if (n > 0 && s[0] == '/')
        return std::string(s, n);
    while (n >= 2 && s[0] == '.' && s[1] == '/') {
        s += 2;
        n -= 2;
        while (n > 0 && s[0] == '/')
            s++, n--;
    }
    if (n == 0 || (n == 1 && s[0] == '.'))
        return db->root;
    return joined(db->root, std::string(s, n));
}

// Whether the first n characters of folder name root or a folder below it.
static bool below(const std::string &folder, size_t n, const std::string &root)
{
    if (n < root.size() || folder.compare(0, root.size(), root) != 0)
        return false;
    return n == root.size() || root.back() == '/' || folder[root.size()] == '/';
}

// The full names under which db lists rel in a folder D at or below
// root (D/rel), in the database's order.  A name that climbs with ".."
// (or holds ".") is only tried in root itself.
static std::vector<std::string> dbcandidates(const filedb *db, const std::string &root,
                                             const std::string &rel)
{
    std::vector<std::string> names;
    std::string padded = "/" + rel + "/";
    if (padded.find("/./") != std::string::npos || padded.find("/../") != std::string::npos) {
        names.push_back(joined(root, rel));
        return names;
    }
    size_t slash = rel.rfind('/');
    std::string base = slash == std::string::npos ? rel : rel.substr(slash + 1);
    std::string tail = slash == std::string::npos ? std::string() : "/" + rel.substr(0, slash);
    if (base.empty())
        return names;
    std::vector<uint32_t> lines;
    uint32_t h = hashname(base.data(), base.size());
    for (uint64_t v : db->groups[h >> (32 - DBGROUPBITS)])
        if ((uint32_t)(v >> 32) == h && samename(db, (uint32_t)v, base.data(), base.size()))
            lines.push_back((uint32_t)v);
    std::string last;
    for (uint32_t at : lines) {
        std::string folder = folderof(db, at);
        if (folder == last)
            continue;
        last = folder;
        if (folder.size() < tail.size() ||
            folder.compare(folder.size() - tail.size(), tail.size(), tail) != 0 ||
            !below(folder, folder.size() - tail.size(), root))
            continue;
        names.push_back(joined(folder, base));
    }
    return names;
}

// One trial, traced with debug bit 2.
static FILE *attempt(const char *name, const char *mode)
{
    if (debug_flag & D_PATHS)
        fprintf(stderr, "Trying to open %s\n", name);
    return openaccepted(name, mode);
}

// Tries the names in turn; the first that opens is left in t.
// One trial of a name from the disk or a database, left in t when it
// opens.  Names too long for the buffer are not tried: they come from the
// disk, not from the user.
static FILE *tryname(trialname *t, const std::string &name, const char *mode)
{
    if (name.size() > MAXPATHNAME)
        return nullptr;
    FILE *f = attempt(name.c_str(), mode);
    if (f) {
        memcpy(t->buf, name.c_str(), name.size() + 1);
        t->len = name.size();
    }
    return f;
}

static FILE *trynames(trialname *t, const std::vector<std::string> &names, const char *mode)
{
    for (const std::string &name : names)
        if (FILE *f = tryname(t, name, mode))
            return f;
    return nullptr;
}

// Tries rel in every folder of the tree at root.  A database covering
// the root answers alone.  Otherwise only folders that hold the file are
// tried; with tracing on, the others are shown as the failed trials they
// would be.
static FILE *trytree(trialname *t, const std::string &root, const std::string &rel,
                     const char *mode)
{
    if (rel.empty())
        return nullptr;
    if (filedb *db = coveringdb(root))
        return trynames(t, dbcandidates(db, root, rel), mode);
    filetree *tree = gettree(root);
    std::vector<int> places = candidates(tree, rel);
    if (!tree->dbplaces.empty()) {
        places.insert(places.end(), tree->dbplaces.begin(), tree->dbplaces.end());
        std::sort(places.begin(), places.end());
        places.erase(std::unique(places.begin(), places.end()), places.end());
    }
    bool tracing = debug_flag & (D_PATHS | D_FILES);
    size_t next = 0;
    int n = tracing ? (int)tree->folders.size() : (int)places.size();
    for (int i = 0; i < n; i++) {
        int place = tracing ? i : places[i];
        bool holds = !tracing || (next < places.size() && places[next] == i);
        if (tracing && holds)
            next++;
        const std::string &folder = tree->folders[place];
        if (holds && std::binary_search(tree->dbplaces.begin(), tree->dbplaces.end(), place)) {
            filedb *db = loaddb(folder);
            if (FILE *f = db ? trynames(t, dbcandidates(db, folder, rel), mode) : nullptr)
                return f;
            continue;
        }
        std::string name = joined(folder, rel);
        if (name.size() > MAXPATHNAME)
            continue;
        if (!holds) {
            if (debug_flag & D_PATHS)
                fprintf(stderr, "Trying to open %s\n", name.c_str());
            if (debug_flag & D_FILES)
                fprintf(stderr, "<%s(%s)> failed\n", name.c_str(), mode);
            continue;
        }
        if (FILE *f = tryname(t, name, mode))
            return f;
    }
    return nullptr;
}

// Tries one element, starting at *pp and ending at a separator or the
// end of the text, which *pp is left at.
static FILE *tryelement(trialname *t, const char **pp, const char *file, const char *mode,
                        int pk, const char *fontname, unsigned dpi)
{
    t->len = 0;
    t->buf[0] = 0;
    t->tree = -1;
    t->toolong = false;
    addstart(t, pp);
    int whole = addelement(t, pp, pk, fontname, dpi);
    if (t->tree >= 0 && !whole && t->buf[t->tree]) {
        // "//" inside a plain folder name: a folder like any other.
        std::string rest(t->buf + t->tree);
        t->len = (size_t)t->tree;
        t->tree = -1;
        addstring(t, "/");
        addstring(t, rest.c_str());
    }
    if (t->toolong)
        return nullptr;                 // nothing to try in this element
    if (t->tree >= 0) {
        // root//rest: rest (and the file name) in every folder of the tree
        std::string root(t->buf, (size_t)t->tree), rest(t->buf + t->tree);
        if (root.empty())
            root = ".";                 // an escape before "//" that gave nothing
        if (*file && !whole)
            rest = rest.empty() ? std::string(file) : joined(rest, file);
        return trytree(t, root, rest, mode);
    }
    if (t->len == 0)
        addstring(t, ".");
    if (*file && !whole) {
        if (t->buf[t->len - 1] != '/')
            addstring(t, "/");
        addstring(t, file);
    }
    return t->toolong ? nullptr : attempt(t->buf, mode);
}

// Whether the element at p begins with "$TEXMF" standing alone.
static int istexmf(const char *p)
{
    return strncmp(p, "$TEXMF", 6) == 0 && (p[6] == 0 || p[6] == '/' || isseparator(p[6]));
}

// Tries every element of path in turn; the file of the first trial that
// opens is returned, its full name left in t.  An element "$TEXMF/rest"
// is tried as tree/rest for each of TeX's trees in turn.
static FILE *trypath(trialname *t, const char *path, const char *file, const char *mode,
                     int pk, const char *fontname, unsigned dpi)
{
    const char *p = path ? path : "";
    for (;;) {
        FILE *f = nullptr;
        if (istexmf(p)) {
            const char *rest = p + 6;
            p = rest;
            while (*p && !isseparator(*p))
                p++;
            for (const std::string &tree : texmftrees()) {
                // A "%" of the tree's own name is no escape.
                std::string elem;
                for (char c : tree)
                    elem += pk && c == '%' ? std::string("%%") : std::string(1, c);
                elem.append(rest, (size_t)(p - rest));
                const char *e = elem.c_str();
                if ((f = tryelement(t, &e, file, mode, pk, fontname, dpi)))
                    break;
            }
        } else {
            f = tryelement(t, &p, file, mode, pk, fontname, dpi);
        }
        if (f)
            return f;
        if (!*p)
            return nullptr;
        p++;
    }
}

// In secure mode every file found is a regular one: a document that
// comes with a pipe for a font would stop the run for good.
static void beginsearch(int rules)
{
    accepting = secure ? rules | S_REGULAR : rules;
    passedover[0] = 0;
}

static FILE *searchaccepting(int rules, const char *path, const char *file, const char *mode)
{
    beginsearch(rules);
    FILE *f;
    if (file[0] == '/') {
        f = openaccepted(file, mode);
        if (f)
            snprintf(realnameoffile, sizeof realnameoffile, "%s", file);
    } else {
        trialname t;
        f = trypath(&t, path, file, mode, 0, nullptr, 0);
        if (f)
            memcpy(realnameoffile, t.buf, t.len + 1);
    }
    accepting = 0;
    return f;
}

FILE *search(const char *path, const char *file, const char *mode)
{
    return searchaccepting(0, path, file, mode);
}

FILE *searchregular(const char *path, const char *file, const char *mode)
{
    return searchaccepting(S_REGULAR, path, file, mode);
}

FILE *searchelsewhere(const char *path, const char *file, const char *mode)
{
    return searchaccepting(S_NOTHERE, path, file, mode);
}

// Names that documents give may not leave the folders of the search:
// in secure mode an absolute name, or one that climbs with "..", is
// refused before anything is opened.
bool unsafename(const char *name)
{
    if (!secure)
        return false;
    if (name[0] == '/')
        return true;
    std::string padded = std::string("/") + name + "/";
    return padded.find("/../") != std::string::npos;
}

// A font's own folder, named by the document that uses the font: one
// folder taken as it stands, never a list, a "//" tree or a pattern, so a
// DVI file cannot send the search through the whole file system.
FILE *searcharea(const char *area, const char *file, const char *mode)
{
    std::string name(area);
    if (!name.empty() && name.back() != '/')
        name += '/';
    name += file;
    if (name.size() > MAXPATHNAME)
        return nullptr;
    beginsearch(0);
    FILE *f = attempt(name.c_str(), mode);
    accepting = 0;
    if (f)
        memcpy(realnameoffile, name.c_str(), name.size() + 1);
    return f;
}

FILE *pksearch(const char *path, const char *file, const char *mode,
               const char *fontname, unsigned dpi, unsigned vdpi)
{
    beginsearch(0);
    FILE *f;
    if (file[0] == '/') {
        f = openaccepted(file, mode);
    } else {
        trialname t;
        f = trypath(&t, path, file, mode, 1, fontname, dpi & 0xffff);
    }
    accepting = 0;
    return f;
}
