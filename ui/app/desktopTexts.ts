// Texts that name a part of the desktop (where keys are kept, what starts the program at login,
// who shows notifications). The backend the UI is built for decides them, so no page names a
// system the program is not running on.
export type DesktopBackend = "windows" | "linux";

export interface DesktopTexts {
  credentialHint: string;
  launchAtLoginHint: string;
  notificationHint: string;
}

export const desktopTextsOf: Readonly<Record<DesktopBackend, DesktopTexts>> = {
  windows: {
    credentialHint: "保存后写入 Windows 凭据管理器，不进入普通本地备份",
    launchAtLoginHint: "随 Windows 登录后自动启动",
    notificationHint: "到期任务推送 Windows 通知",
  },
  linux: {
    credentialHint: "保存后写入系统密钥环，不进入普通本地备份",
    launchAtLoginHint: "随系统登录后自动启动",
    notificationHint: "到期任务推送系统通知",
  },
};

export const desktopBackend: DesktopBackend = __PEBBLO_DESKTOP__ === "windows" ? "windows" : "linux";
export const desktopTexts: DesktopTexts = desktopTextsOf[desktopBackend];
