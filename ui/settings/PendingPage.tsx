import { PageHeader, SectionCard } from "./kit";

/** Stands in for a page that this build does not have yet. */
export function pendingPage(title: string) {
  return function PendingPage() {
    return (
      <>
        <PageHeader title={title} desc="这一页正在准备中。" />
        <SectionCard>
          <p style={{ padding: "18px 14px", fontSize: 12, color: "#999" }}>即将上线，敬请期待。</p>
        </SectionCard>
      </>
    );
  };
}
