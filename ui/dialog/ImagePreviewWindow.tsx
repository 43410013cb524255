// Placeholder for the image preview.
export function ImagePreviewWindow() {
  return (
    <main
      data-testid="image-preview-window"
      style={{
        height: "100%",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        background: "var(--color-background-secondary)",
        color: "var(--color-text-secondary)",
        fontSize: 14,
      }}
    >
      暂无可预览的图片
    </main>
  );
}
