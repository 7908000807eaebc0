// Real downloads through /usr/bin/curl from a local HTTPS server: progress, cancel, failures,
// names that never replace a book, and audiobook archives unpacked into a folder.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/device_root.h"
#include "download_server.h"
#include "app/ui/app_hooks.h"
#include "library/library_view.h"
#include "shell/app_connect.h"
#include "store/audio_unpack.h"
#include "store/download_manager.h"
#include "support/zip_writer.h"

namespace {

constexpr size_t kCurlBuffer = 65536;

std::string payload(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return s;
}

class Download : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ready()) << "openssl and python3 are needed for the download server";
    server_.configure(root_);
    mkdir(docs().c_str(), 0755);
  }
  void TearDown() override {
    ql_dl_cancel();
    EXPECT_TRUE(eventually([] { return !running(); }));
    ql_dl_ack();
  }
  static bool running() {
    const DownloadState s = ql_dl_state(nullptr, nullptr);
    return s == DL_DOWNLOADING || s == DL_UNPACKING;
  }
  // Runs a download to its end; the state it ended in.
  static DownloadState finish(const std::string& url, const std::string& dest, uint64_t size) {
    if (!ql_dl_start(url.c_str(), dest.c_str(), size)) return DL_IDLE;
    eventually([] { return !running(); });
    return ql_dl_state(nullptr, nullptr);
  }
  std::string docs() const { return root_.host("us/documents"); }
  std::string doc(const std::string& name) const { return docs() + "/" + name; }

  DeviceRoot root_;
  DownloadServer server_;
};

TEST_F(Download, FileArrivesWholeUnderItsName) {
  const std::string book = payload(300000);
  server_.serve("walden.epub", book);
  EXPECT_EQ(finish(server_.url("/files/walden.epub"), "/mnt/us/documents/Walden.epub",
                   book.size()),
            DL_DONE);
  EXPECT_EQ(read_file(doc("Walden.epub")), book);
  EXPECT_FALSE(file_exists(doc("Walden.epub.part")));
  uint64_t done = 0, total = 0;
  EXPECT_EQ(ql_dl_state(&done, &total), DL_DONE);
  EXPECT_EQ(done, book.size());
  EXPECT_EQ(total, book.size());
  EXPECT_NE(server_.requests().find("/files/walden.epub CorvellNalo"), std::string::npos);
  ql_dl_ack();
  EXPECT_EQ(ql_dl_state(nullptr, nullptr), DL_IDLE);
}

TEST_F(Download, RedirectsAreFollowed) {
  server_.serve("a.pdf", "%PDF-1.4 tiny");
  EXPECT_EQ(finish(server_.url("/moved/a.pdf"), "/mnt/us/documents/a.pdf", 0), DL_DONE);
  EXPECT_EQ(read_file(doc("a.pdf")), "%PDF-1.4 tiny");
}

TEST_F(Download, ProgressIsThePartFileAndASecondJobWaits) {
  const std::string book = payload(400000);
  server_.serve("big.epub", book);
  ASSERT_EQ(ql_dl_start((server_.url("/held/big.epub")).c_str(),
                        "/mnt/us/documents/Big.epub", book.size()),
            1);
  // The server holds the second half back, so the part file stops growing near the middle (curl
  // writes through a buffer of its own).
  const std::string part = doc("Big.epub.part");
  ASSERT_TRUE(eventually([&] { return read_file(part).size() + kCurlBuffer >= book.size() / 2; }));
  const size_t arrived = read_file(part).size();
  uint64_t done = 0, total = 0;
  EXPECT_EQ(ql_dl_state(&done, &total), DL_DOWNLOADING);
  EXPECT_EQ(done, arrived);
  EXPECT_EQ(total, book.size());
  EXPECT_EQ(ql_dl_dest(), "/mnt/us/documents/Big.epub");
  // The job's record tells a later start what an end of the program would interrupt.
  EXPECT_EQ(read_file(root_.state("download-job.txt")), "/mnt/us/documents/Big.epub");
  // Archives dropped meanwhile wait for the job.
  write_file(doc("Dropped.zip"), zipw::build({{"01.mp3", "a"}}));
  EXPECT_EQ(ql_unpack_zips("/mnt/us/documents"), 0);
  EXPECT_TRUE(file_exists(doc("Dropped.zip")));
  // One job at a time; the first is untouched by the refusal.
  EXPECT_EQ(ql_dl_start((server_.url("/files/big.epub")).c_str(),
                        "/mnt/us/documents/Other.epub", 0),
            0);
  EXPECT_EQ(ql_dl_dest(), "/mnt/us/documents/Big.epub");
  server_.release();
  ASSERT_TRUE(eventually([] { return !running(); }));
  EXPECT_EQ(ql_dl_state(nullptr, nullptr), DL_DONE);
  EXPECT_EQ(read_file(doc("Big.epub")), book);
  EXPECT_FALSE(file_exists(part));
  EXPECT_FALSE(file_exists(root_.state("download-job.txt")));
  EXPECT_FALSE(file_exists(doc("Other.epub")));
  EXPECT_EQ(ql_unpack_zips("/mnt/us/documents"), 1);
  // A finished job does not block the next one.
  server_.serve("c.epub", "c");
  EXPECT_EQ(finish(server_.url("/files/c.epub"), "/mnt/us/documents/C.epub", 1), DL_DONE);
}

TEST_F(Download, CancelLeavesNothingBehind) {
  server_.serve("big.epub", payload(400000));
  ASSERT_EQ(ql_dl_start((server_.url("/held/big.epub")).c_str(),
                        "/mnt/us/documents/Big.epub", 400000),
            1);
  ASSERT_TRUE(eventually([&] { return read_file(doc("Big.epub.part")).size() + kCurlBuffer >= 200000; }));
  ql_dl_cancel();
  ASSERT_TRUE(eventually([] { return !running(); }));
  EXPECT_EQ(ql_dl_state(nullptr, nullptr), DL_FAILED);
  EXPECT_EQ(entries_in(docs()), 0u);
}

// Quit stops a transfer through the hook the quit path calls, and the part file and the job's
// record go with it before the program would end (they used to wait for the next start).
TEST_F(Download, QuitEndsATransferWithItsPartFile) {
  server_.serve("big.epub", payload(400000));
  ASSERT_EQ(ql_dl_start((server_.url("/held/big.epub")).c_str(),
                        "/mnt/us/documents/Big.epub", 400000),
            1);
  ASSERT_TRUE(eventually([&] { return read_file(doc("Big.epub.part")).size() + kCurlBuffer >= 200000; }));
  app_connect_hooks();
  app_call(app_hooks.stop_download);
  EXPECT_EQ(ql_dl_state(nullptr, nullptr), DL_FAILED);
  EXPECT_EQ(entries_in(docs()), 0u);
  EXPECT_FALSE(file_exists(root_.state("download-job.txt")));
}

TEST_F(Download, FailuresEndFailedWithNothingLeft) {
  server_.serve("half.epub", payload(200000));
  const struct {
    const char* name;
    std::string url;
  } cases[] = {
      {"missing file (404)", server_.url("/files/none.epub")},
      {"connection cut mid-way", server_.url("/cut/half.epub")},
      {"unknown path", server_.url("/elsewhere")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(finish(c.url, "/mnt/us/documents/Book.epub", 0), DL_FAILED);
    EXPECT_EQ(entries_in(docs()), 0u);
    ql_dl_ack();
  }
}

TEST_F(Download, DiskFullIsReportedAsFailure) {
  // A child with a file size limit stands in for a full disk: every write past it fails.
  server_.serve("big.epub", payload(300000));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100000, 100000};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string url = server_.url("/files/big.epub");
    if (!ql_dl_start(url.c_str(), "/mnt/us/documents/Big.epub", 300000)) _exit(10);
    while (running()) usleep(10000);
    _exit(static_cast<int>(ql_dl_state(nullptr, nullptr)));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), DL_FAILED);
  EXPECT_EQ(entries_in(docs()), 0u);
}

TEST_F(Download, AnExistingBookIsNeverReplaced) {
  write_file(doc("Emma.epub"), "mine");
  write_file(doc("Emma (2).epub"), "also mine");
  server_.serve("emma.epub", "new");
  EXPECT_EQ(finish(server_.url("/files/emma.epub"), "/mnt/us/documents/Emma.epub", 3),
            DL_DONE);
  EXPECT_EQ(ql_dl_dest(), "/mnt/us/documents/Emma (3).epub");
  EXPECT_EQ(read_file(doc("Emma.epub")), "mine");
  EXPECT_EQ(read_file(doc("Emma (2).epub")), "also mine");
  EXPECT_EQ(read_file(doc("Emma (3).epub")), "new");
}

// curl writes to the name + ".part", so a name near the file system's limit is shortened before its
// extension, and a second copy keeps its number whole.
TEST_F(Download, ANameTooLongForItsPartFileIsShortened) {
  server_.serve("long.epub", "long");
  const std::string name = std::string(250, 'L') + ".epub";  // 255 bytes
  const std::string kept = std::string(245, 'L') + ".epub";
  EXPECT_EQ(finish(server_.url("/files/long.epub"), "/mnt/us/documents/" + name, 4), DL_DONE);
  EXPECT_EQ(ql_dl_dest(), "/mnt/us/documents/" + kept);
  EXPECT_EQ(read_file(doc(kept)), "long");
  ql_dl_ack();
  const std::string second = std::string(241, 'L') + " (2).epub";
  EXPECT_EQ(finish(server_.url("/files/long.epub"), "/mnt/us/documents/" + name, 4), DL_DONE);
  EXPECT_EQ(ql_dl_dest(), "/mnt/us/documents/" + second);
  EXPECT_EQ(read_file(doc(second)), "long");
  EXPECT_EQ(entries_in(docs()), 2u);
}

TEST_F(Download, StateFilesAreReplaced) {
  write_file(root_.state("catalog-new.tsv"), "old");
  server_.serve("free.tsv", "new list");
  EXPECT_EQ(finish(server_.url("/files/free.tsv"), "/mnt/us/ql/state/catalog-new.tsv", 0),
            DL_DONE);
  EXPECT_EQ(read_file(root_.state("catalog-new.tsv")), "new list");
}

TEST_F(Download, AudiobookArchiveBecomesOneFolderTheLibraryListsOnce) {
  const std::string part1 = payload(70000), part2 = payload(50000) + "x";
  server_.serve("book.zip", zipw::build({
                                {"Book/CD1/01.mp3", part1},
                                {"Book/CD2/01.mp3", part2, zipw::kStored},
                                {"__MACOSX/Book/._01.mp3", "fork"},
                                {"Book/cover.jpg", "jpeg"},
                            }));
  EXPECT_EQ(finish(server_.url("/files/book.zip"), "/mnt/us/documents/Long Walk.zip", 0),
            DL_DONE);
  // Two parts of one name in different folders stay apart, in order; the cover, which is no
  // recording, stays in the archive, kept beside them.
  EXPECT_EQ(read_file(doc("Long Walk/CD1 - 01.mp3")), part1);
  EXPECT_EQ(read_file(doc("Long Walk/CD2 - 01.mp3")), part2);
  EXPECT_TRUE(file_exists(doc("Long Walk/Long Walk.zip")));
  EXPECT_EQ(entries_in(doc("Long Walk")), 3u);
  EXPECT_FALSE(file_exists(doc("Long Walk.zip")));
  EXPECT_FALSE(file_exists(doc("Long Walk.zip.part")));
  library_rescan_documents();
  EXPECT_EQ(library.view_count, 1u);
}

TEST_F(Download, ArchiveThatDidNotUnpackWholeIsKept) {
  std::string damaged = zipw::build({{"01.mp3", payload(1000)}, {"02.mp3", "abcdef", zipw::kStored}});
  damaged[damaged.find("abcdef")] = 'X';  // the stored member no longer matches its CRC-32
  server_.serve("damaged.zip", damaged);
  unpack_take_reports();  // none left by an earlier test
  EXPECT_EQ(finish(server_.url("/files/damaged.zip"), "/mnt/us/documents/Tale.zip", 0),
            DL_DONE);
  // The archive is kept inside the folder, where no later unpack takes it up again.
  EXPECT_EQ(read_file(doc("Tale/Tale.zip")), damaged);
  EXPECT_FALSE(file_exists(doc("Tale.zip")));
  EXPECT_EQ(read_file(doc("Tale/01.mp3")), payload(1000));
  EXPECT_EQ(entries_in(doc("Tale")), 2u);
  EXPECT_EQ(entries_in(docs()), 1u);
  EXPECT_EQ(ql_unpack_zips("/mnt/us/documents"), 0);
  const std::vector<ArchiveReport> reports = unpack_take_reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].result.skipped, std::vector<std::string>{"02.mp3"});
}

// An archive with no recording but a file of use (a zipped book) is not thrown away: the download
// fails as an audiobook, and the archive stays in the documents folder.
TEST_F(Download, AnArchiveWithoutRecordingsIsKeptWhenItHoldsAnything) {
  const std::string book = zipw::build({{"tale.fb2", "<FictionBook/>"}});
  server_.serve("tale.fb2.zip", book);
  server_.serve("empty.zip", zipw::build({{"Empty/", ""}, {"__MACOSX/._x", "fork"}}));
  unpack_take_reports();  // none left by an earlier test
  EXPECT_EQ(finish(server_.url("/files/tale.fb2.zip"), "/mnt/us/documents/Tale.fb2.zip", 0),
            DL_FAILED);
  EXPECT_EQ(read_file(doc("Tale.fb2.zip")), book);
  EXPECT_EQ(finish(server_.url("/files/empty.zip"), "/mnt/us/documents/Empty.zip", 0), DL_FAILED);
  EXPECT_FALSE(file_exists(doc("Empty.zip")));
  EXPECT_EQ(entries_in(docs()), 1u);
  const std::vector<ArchiveReport> reports = unpack_take_reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(unpack_notice(reports[0]),
            "Tale.fb2.zip holds no audio files, so nothing was unpacked. It stays in the documents "
            "folder.");
}

// What a job left when the program ended during it, found by the next start through the job's
// record: a transfer's fragment goes; an archive that had arrived whole is left for the start to
// unpack with the other archives in the documents folder.
TEST_F(Download, AStartFinishesWhatAnEndedProgramLeft) {
  write_file(doc("Half.epub.part"), "half");
  write_file(root_.state("download-job.txt"), "/mnt/us/documents/Half.epub");
  EXPECT_FALSE(ql_dl_recover());
  EXPECT_EQ(entries_in(docs()), 0u);
  EXPECT_FALSE(file_exists(root_.state("download-job.txt")));
  EXPECT_EQ(ql_dl_state(nullptr, nullptr), DL_IDLE);

  write_file(doc("Tale.zip"), zipw::build({{"01.mp3", "one"}, {"02.mp3", "two"}}));
  write_file(root_.state("download-job.txt"), "/mnt/us/documents/Tale.zip");
  EXPECT_TRUE(ql_dl_recover());
  EXPECT_FALSE(file_exists(root_.state("download-job.txt")));
  EXPECT_EQ(ql_unpack_zips("/mnt/us/documents"), 1);
  EXPECT_EQ(read_file(doc("Tale/01.mp3")), "one");
  EXPECT_EQ(read_file(doc("Tale/02.mp3")), "two");
  EXPECT_EQ(entries_in(doc("Tale")), 2u);
  EXPECT_EQ(entries_in(docs()), 1u);

  // A record naming a place downloads never go touches nothing there.
  write_file(root_.host("us/ql/x.part"), "not a download's");
  write_file(root_.state("download-job.txt"), "/mnt/us/ql/x");
  EXPECT_FALSE(ql_dl_recover());
  EXPECT_EQ(read_file(root_.host("us/ql/x.part")), "not a download's");
  EXPECT_FALSE(file_exists(root_.state("download-job.txt")));
}

TEST_F(Download, RefusedStartsLeaveTheRecordAlone) {
  const std::string allowed = server_.url("/a.epub");
  const struct {
    std::string url;
    const char* dest;
  } cases[] = {
      {"http://" + server_.host() + "/a.epub", "/mnt/us/documents/a.epub"},
      {"https://elsewhere.example/a.epub", "/mnt/us/documents/a.epub"},
      {allowed, "/mnt/us/documents/../a.epub"},
      {allowed, "/mnt/us/documents/x/.."},
      {allowed, "/mnt/us/ql/a.epub"},
      {allowed, "/tmp/a.epub"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " -> " + c.dest);
    EXPECT_EQ(ql_dl_start(c.url.c_str(), c.dest, 0), 0);
    EXPECT_EQ(ql_dl_state(nullptr, nullptr), DL_IDLE);
  }
}

TEST(DownloadPolicy, OnlyHttpsOnTheConfiguredHostsAndNothingThatFoolsTheCheck) {
  DeviceFolder root;
  write_file(root.host("us/ql/servers.conf"),
             "store = shop.example.com\nsite = example.com\npublisher = example.org\n"
             "publisher-downloads = dl.example.org:8443\n");
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://dl.example.org/files/1342.epub", true},
      {"https://DL.Example.ORG/x", true},
      {"https://example.org:1/x", true},
      {"https://example.com", true},
      {"https://www.shop.example.com:443/d/1?t=2#f", true},
      {"https://shop.example.com?x", true},
      {"https://www.example.com/", false},
      {"http://example.com/x", false},
      {"https://example.com/a b", false},
      {"https://example.com/a'b", false},
      {"https://example.com/a\"b", false},
      {"https://example.com/a\tb", false},
      {"https://example.com:443@elsewhere.example/", false},
      {"https://example.com@elsewhere.example/", false},
      {"https://elsewhere.example\\@example.com/", false},
      {"https://example.com\\.elsewhere.example/", false},
      {"https://example.com:x@elsewhere.example", false},
      {"https://example.com.elsewhere.example/", false},
      {"https://an-example.com/", false},
      {"https://[::1]/", false},
      {"https:///example.com", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(ql_dl_allowed(c.url), c.allowed);
  }
  EXPECT_FALSE(ql_dl_allowed("https://example.com/" + std::string(1100, 'a')));
}

}  // namespace
