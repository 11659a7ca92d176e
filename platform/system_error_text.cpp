#include "system_error_text.h"

#include <cerrno>

std::string systemErrorText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return "没有权限";
    case ENOENT:
        return "没有这个文件或文件夹";
    case EISDIR:
        return "这是一个文件夹";
    case ENOTDIR:
        return "路径中的一项不是文件夹";
    case ENOSPC:
        return "磁盘空间不足";
    case EDQUOT:
        return "超出磁盘配额";
    case EROFS:
        return "文件系统只读";
    case EEXIST:
        return "文件已存在";
    case ENAMETOOLONG:
        return "文件名太长";
    case ELOOP:
        return "符号链接太多";
    case EMFILE:
    case ENFILE:
        return "打开的文件太多";
    case EBUSY:
        return "设备或资源正忙";
    case EIO:
        return "输入输出错误";
    case ENOMEM:
        return "内存不足";
    default:
        return "系统错误 " + std::to_string(error);
    }
}
