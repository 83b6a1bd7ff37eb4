/*
 * Holds the literal texts behind the keyed lookup and hands them out as a plain array with its
 * length. The texts of a row are matched to languages by position alone, so two swapped columns
 * would still compile and show the wrong language. The strings are later read as UTF-8, so the
 * file has to stay in that encoding. A nullptr marks a language without its own text, as in the
 * last four rows, where Spanish, Japanese and French fall back to English.
 */
#include "core/I18n.h"

namespace sorvane::I18n::detail {

namespace {
// key, English, Simplified Chinese, Spanish, Japanese, French.
const Row kRows[] = {
    {"apps", "Apps", "应用", "Apps", "アプリ", "Apps"},
    {"diskUsage", "Disk Usage", "硬盘占用", "Uso del disco", "ディスク使用量", "Utilisation du disque"},
    {"safeCleanup", "Cache & Installer Cleanup", "缓存与安装包清理", "Limpieza de cachés e instaladores", "キャッシュとインストーラの整理", "Nettoyage des caches et installeurs"},
    {"leftovers", "Leftovers", "残留文件", "Restos", "残存ファイル", "Restes"},
    {"settings", "Settings", "设置", "Ajustes", "設定", "Réglages"},
    {"protected", "protected", "受保护", "protegidas", "保護対象", "protégées"},
    {"appColumn", "App", "应用", "App", "アプリ", "App"},
    {"locked", "Locked", "已锁定", "Bloqueado", "ロック中", "Verrouillé"},
    {"safeMatch", "Safe match", "安全匹配", "Coincidencia segura", "安全な一致", "Correspondance sûre"},
    {"likelyRelated", "Likely related", "可能相关", "Probablemente relacionado", "関連の可能性あり", "Probablement lié"},
    {"reviewNeeded", "Review needed", "需要确认", "Requiere revisión", "確認が必要", "À vérifier"},
    {"installers", "Installers", "安装包", "Instaladores", "インストーラ", "Installeurs"},
    {"logs", "Logs", "日志", "Registros", "ログ", "Journaux"},
    {"caches", "Caches", "缓存", "Cachés", "キャッシュ", "Caches"},
    {"containers", "Containers", "容器", "Contenedores", "コンテナ", "Conteneurs"},
    {"groups", "Groups", "共享组", "Grupos", "グループ", "Groupes"},
    {"scripts", "Scripts", "脚本", "Scripts", "スクリプト", "Scripts"},
    {"support", "Support", "支持文件", "Soporte", "サポート", "Support"},
    {"prefs", "Prefs", "偏好设置", "Preferencias", "環境設定", "Préférences"},
    {"failed", "Failed", "失败", "Fallido", "失敗", "Échec"},
    {"privilegedHelper", "Recovery Reader", "恢复读取辅助工具", "Lector de recuperación", "復元リーダー", "Lecteur de récupération"},
    {"notSelected", "Not selected", "未选择", nullptr, nullptr, nullptr},
    {"done", "Done", "完成", nullptr, nullptr, nullptr},
    {"couldNotComplete", "Could not complete", "未能完成", nullptr, nullptr, nullptr},
    {"partlyCompleted", "Partly completed", "部分完成", nullptr, nullptr, nullptr},
};
} // namespace

// The count pointer is written without a check and must not be null. The returned array has static
// storage, so callers may keep the pointer and must not free it.
const Row* rows(qsizetype* count)
{
    *count = qsizetype(std::size(kRows));
    return kRows;
}

} // namespace sorvane::I18n::detail
