// The loader's reasons for a library it cannot load, from the C library's own loader.
#include "system_error_text.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// What the loader says when it cannot load path.
std::string loaderSays(const QString& path)
{
    void* handle = dlopen(path.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle) {
        dlclose(handle);
        return "loaded";
    }
    return dlerror();
}

TEST(LoaderErrorText, TheLoadersReasonsAreChinese)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path() + "/";
    writeFile(d + "short.so", QByteArray(10, '\0'));
    writeFile(d + "junk.so", QByteArray(4096, 'x'));
    // the header of a 32-bit library
    writeFile(d + "class32.so", QByteArray("\x7F"
                                           "ELF\x01\x01\x01",
                                           7) +
                                    QByteArray(1017, '\0'));
    ASSERT_TRUE(QDir(d).mkdir("folder.so"));
    const std::string ds = d.toStdString();
    struct Case
    {
        std::string said; // what the loader says
        std::string text;
    } cases[] = {
        {loaderSays(d + "short.so"), ds + "short.so：文件太短，不是共享库"},
        {loaderSays(d + "junk.so"), ds + "junk.so：文件头无效，不是共享库"},
        {loaderSays(d + "class32.so"), ds + "class32.so：共享库的位数与本程序不符：ELFCLASS32"},
        {loaderSays(d + "folder.so"), ds + "folder.so：无法读取文件内容：这是一个文件夹"},
        {loaderSays("libzelmora-none.so.2"),
         "libzelmora-none.so.2：无法打开共享库文件：没有这个文件或文件夹"},
        {loaderSays(d + "none.so"), ds + "none.so：无法打开共享库文件：没有这个文件或文件夹"},
        // reasons the loader gives for libraries that take more to make
        {"/x/libmpv.so.2: undefined symbol: av_frame_new",
         "/x/libmpv.so.2：缺少符号：av_frame_new"},
        {"/lib/libc.so.6: version `GLIBC_2.99' not found (required by /x/libmpv.so.2)",
         "/lib/libc.so.6：缺少版本 GLIBC_2.99（/x/libmpv.so.2 需要它）"},
        // a file name with ": " in it
        {"/x/a: b.so: file too short", "/x/a: b.so：文件太短，不是共享库"},
        // words not known here stay, as the loader's
        {"/x/libmpv.so.2: something new", "载入程序给出的原因：/x/libmpv.so.2: something new"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loaderErrorText(c.said), c.text) << c.said;
}

} // namespace
