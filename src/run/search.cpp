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
#include "run/search.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "run/trovix.h"

char realnameoffile[MAXPATHNAME + 1];
char *mfmode;

static char *home;              // HOME, looked up at the first "~"

struct filetree {
    std::vector<std::string> folders;                           // search order
    std::unordered_map<std::string, int> folderindex;           // folder -> place
    std::unordered_map<std::string, std::vector<int>> holders;  // file -> folders
};
static std::unordered_map<std::string, filetree> trees;         // by root

void resetsearch(void)
{
    realnameoffile[0] = 0;
    mfmode = nullptr;
    home = nullptr;
    trees.clear();
}

void forgetfiletrees(void)
{
    trees.clear();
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
};

[[noreturn]] static void overran(const trialname *t, const char *s, size_t n)
{
    fatal("! overran allocated storage in search() for %.*s%.*s", (int)t->len, t->buf, (int)n, s);
}

static void addtext(trialname *t, const char *s, size_t n)
{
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
            error("! MF mode not set, but used in pk path");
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
        error("! ~username in path???");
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
        default: error("! bad format character in pk path");
        }
        p += 2;
    }
    *pp = p;
    return escapes;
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
    std::vector<std::string> subfolders;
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
            t->holders[name].push_back(place);
    }
    closedir(d);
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

// One trial, traced with debug bit 2.
static FILE *attempt(const char *name, const char *mode)
{
    if (debug_flag & D_PATHS)
        fprintf(stderr, "Trying to open %s\n", name);
    return my_real_fopen(name, mode);
}

// Tries rel in every folder of the tree at root.  Only folders that hold
// the file are tried; with tracing on, the others are shown as the failed
// trials they would be.  Names too long for the buffer are not tried: they
// come from the disk, not from the user.
static FILE *trytree(trialname *t, const std::string &root, const std::string &rel,
                     const char *mode)
{
    if (rel.empty())
        return nullptr;
    filetree *tree = gettree(root);
    std::vector<int> places = candidates(tree, rel);
    bool tracing = debug_flag & (D_PATHS | D_FILES);
    size_t next = 0;
    int n = tracing ? (int)tree->folders.size() : (int)places.size();
    for (int i = 0; i < n; i++) {
        int place = tracing ? i : places[i];
        bool holds = !tracing || (next < places.size() && places[next] == i);
        if (tracing && holds)
            next++;
        std::string name = joined(tree->folders[place], rel);
        if (name.size() > MAXPATHNAME)
            continue;
        if (!holds) {
            if (debug_flag & D_PATHS)
                fprintf(stderr, "Trying to open %s\n", name.c_str());
            if (debug_flag & D_FILES)
                fprintf(stderr, "<%s(%s)> failed\n", name.c_str(), mode);
            continue;
        }
        if (FILE *f = attempt(name.c_str(), mode)) {
            memcpy(t->buf, name.c_str(), name.size() + 1);
            t->len = name.size();
            return f;
        }
    }
    return nullptr;
}

// Tries every element of path in turn; the file of the first trial that
// opens is returned, its full name left in t.
static FILE *trypath(trialname *t, const char *path, const char *file, const char *mode,
                     int pk, const char *fontname, unsigned dpi)
{
    const char *p = path ? path : "";
    for (;;) {
        t->len = 0;
        t->buf[0] = 0;
        t->tree = -1;
        addstart(t, &p);
        int whole = addelement(t, &p, pk, fontname, dpi);
        if (t->tree >= 0 && !whole && t->buf[t->tree]) {
            // "//" inside a plain folder name: a folder like any other.
            std::string rest(t->buf + t->tree);
            t->len = (size_t)t->tree;
            t->tree = -1;
            addstring(t, "/");
            addstring(t, rest.c_str());
        }
        FILE *f = nullptr;
        if (t->tree >= 0) {
            // root//rest: rest (and the file name) in every folder of the tree
            std::string root(t->buf, (size_t)t->tree), rest(t->buf + t->tree);
            if (root.empty())
                root = ".";             // an escape before "//" that gave nothing
            if (*file && !whole)
                rest = rest.empty() ? std::string(file) : joined(rest, file);
            f = trytree(t, root, rest, mode);
        } else {
            if (t->len == 0)
                addstring(t, ".");
            if (*file && !whole) {
                if (t->buf[t->len - 1] != '/')
                    addstring(t, "/");
                addstring(t, file);
            }
            f = attempt(t->buf, mode);
        }
        if (f)
            return f;
        if (!*p)
            return nullptr;
        p++;
    }
}

FILE *search(const char *path, const char *file, const char *mode)
{
    if (file[0] == '/') {
        FILE *f = my_real_fopen(file, mode);
        if (f)
            snprintf(realnameoffile, sizeof realnameoffile, "%s", file);
        return f;
    }
    trialname t;
    FILE *f = trypath(&t, path, file, mode, 0, nullptr, 0);
    if (f)
        memcpy(realnameoffile, t.buf, t.len + 1);
    return f;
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
    FILE *f = attempt(name.c_str(), mode);
    if (f)
        memcpy(realnameoffile, name.c_str(), name.size() + 1);
    return f;
}

FILE *pksearch(const char *path, const char *file, const char *mode,
               const char *fontname, unsigned dpi, unsigned vdpi)
{
    if (file[0] == '/')
        return my_real_fopen(file, mode);
    trialname t;
    return trypath(&t, path, file, mode, 1, fontname, dpi & 0xffff);
}
