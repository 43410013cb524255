// "应用更新" at the end of the data page: check the maker's manifest, download and verify the
// installer, start it. Everything here is view state: leaving the page forgets it.
import { useState } from "react";
import { invoke } from "../app/bridge";
import { errorMessage } from "../dialog/attachments";
import { SectionCard, SettingRow } from "./kit";
import { plainButtonStyle } from "./kitStyles";

export interface RemoteVersionInfo {
  appName: string | null;
  platform: string | null;
  version: string;
  releaseDate: string | null;
  downloadUrl: string;
  sha256: string | null;
  size: string | null;
  required: boolean | null;
  notes: string[] | null;
}

export interface UpdateCheckReply {
  currentVersion: string;
  latestVersion: string;
  hasUpdate: boolean;
  info: RemoteVersionInfo;
}

export interface UpdateDownloadReply {
  path: string;
  fileName: string;
  sha256: string;
  size: number;
}

const hairline = "0.5px solid rgba(0,0,0,0.05)";

function accentButton(color: string, busy = false) {
  return {
    ...plainButtonStyle,
    background: color,
    border: `0.5px solid ${color}`,
    color: "#fff",
    fontWeight: 700,
    opacity: busy ? 0.7 : 1,
    cursor: busy ? "default" : "pointer",
  };
}

export function UpdatePanel() {
  const [checking, setChecking] = useState(false);
  const [downloading, setDownloading] = useState(false);
  const [checkReply, setCheckReply] = useState<UpdateCheckReply | null>(null);
  const [downloadReply, setDownloadReply] = useState<UpdateDownloadReply | null>(null);
  const [errorText, setErrorText] = useState("");

  async function checkForUpdate() {
    setChecking(true);
    setErrorText("");
    try {
      const reply = await invoke<UpdateCheckReply>("check_app_update");
      setCheckReply(reply);
      setDownloadReply(null);
    } catch (error) {
      setCheckReply(null);
      setErrorText(errorMessage(error));
    } finally {
      setChecking(false);
    }
  }

  async function downloadUpdate() {
    if (!checkReply?.info) return;
    setDownloading(true);
    setErrorText("");
    try {
      setDownloadReply(await invoke<UpdateDownloadReply>("download_app_update", { info: checkReply.info }));
    } catch (error) {
      setErrorText(errorMessage(error));
    } finally {
      setDownloading(false);
    }
  }

  async function openInstaller() {
    if (!downloadReply?.path) return;
    try {
      await invoke("open_update_installer", { path: downloadReply.path });
    } catch (error) {
      setErrorText(errorMessage(error));
    }
  }

  const description = !checkReply
    ? "从Nibbo服务器获取最新版本信息"
    : checkReply.hasUpdate
      ? `发现新版本 ${checkReply.latestVersion}`
      : `已是最新版本 ${checkReply.currentVersion}`;
  const size = checkReply?.info?.size;
  const notes = checkReply?.info?.notes;

  return (
    <SectionCard title="应用更新" desc="从Nibbo服务器检查最新桌面端版本。">
      <SettingRow label="版本检查" desc={description} last>
        <button type="button" style={plainButtonStyle} disabled={checking} onClick={() => void checkForUpdate()}>
          {checking ? "检查中" : "检查更新"}
        </button>
      </SettingRow>
      {checkReply && (
        <div
          data-testid="update-card"
          style={{ padding: "12px 14px", borderTop: hairline, display: "flex", flexDirection: "column", gap: 8 }}
        >
          <div style={{ display: "flex", alignItems: "center", justifyContent: "space-between", gap: 12 }}>
            <div style={{ minWidth: 0 }}>
              <div style={{ fontSize: 13, fontWeight: 700, color: "#1a1a2e" }}>
                {checkReply.hasUpdate ? "有新版本可用" : "当前已是最新"}
              </div>
              <div style={{ fontSize: 11, color: "#999", marginTop: 3 }}>
                {`当前 ${checkReply.currentVersion} · 最新 ${checkReply.latestVersion}`}
                {typeof size === "string" && size !== "" ? ` · ${size}` : ""}
              </div>
            </div>
            {checkReply.hasUpdate &&
              (downloadReply ? (
                <button type="button" style={accentButton("#1D9E75")} onClick={() => void openInstaller()}>
                  打开安装包
                </button>
              ) : (
                <button
                  type="button"
                  style={accentButton("#534AB7", downloading)}
                  disabled={downloading}
                  onClick={() => void downloadUpdate()}
                >
                  {downloading ? "下载中" : "下载并校验"}
                </button>
              ))}
          </div>
          {downloadReply && (
            <div
              style={{
                padding: "9px 10px",
                borderRadius: 9,
                background: "#eef7f0",
                color: "#25845a",
                fontSize: 11,
                lineHeight: 1.7,
                wordBreak: "break-all",
              }}
            >
              已下载并通过 SHA256 校验：{downloadReply.fileName}
              <br />
              保存位置：{downloadReply.path}
            </div>
          )}
          {Array.isArray(notes) && notes.length > 0 && (
            <div
              style={{ padding: "9px 10px", borderRadius: 9, background: "#f8f8f9", color: "#666", fontSize: 11, lineHeight: 1.7 }}
            >
              {notes.map((note, i) => (
                <div key={i}>· {note}</div>
              ))}
            </div>
          )}
        </div>
      )}
      {errorText !== "" && (
        <div
          role="alert"
          // A native error can hold line breaks and 64-digit hashes ("期望：…\n实际：…").
          style={{
            padding: "10px 14px",
            borderTop: hairline,
            color: "#d94b35",
            fontSize: 11,
            lineHeight: 1.6,
            whiteSpace: "pre-wrap",
            overflowWrap: "anywhere",
          }}
        >
          {errorText}
        </div>
      )}
    </SectionCard>
  );
}
