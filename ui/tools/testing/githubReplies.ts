// Replies as GitHub's REST API gives them, cut down to the fields the look-up reads.
export const widgetsRepo = {
  id: 1,
  full_name: "octo/widgets",
  name: "widgets",
  owner: { login: "octo", id: 2 },
  description: "小部件集合",
  html_url: "https://github.com/octo/widgets",
  stargazers_count: 1250,
  forks_count: 999,
  open_issues_count: 12500,
  language: "TypeScript",
  topics: ["ui", "widgets"],
  license: { key: "mit", name: "MIT License", spdx_id: "MIT" },
  default_branch: "trunk",
  // Noon local time, so the date shown is the 3rd in every time zone.
  updated_at: new Date(2024, 4, 3, 12).toISOString(),
};

export const widgetsReadme = {
  name: "README.md",
  encoding: "base64",
  // GitHub wraps the Base64 text every 60 characters.
  content: Buffer.from("# 小部件\n\n一个**好用**的[工具](https://x.example)。\n", "utf8")
    .toString("base64")
    .replace(/.{60}/g, "$&\n"),
  html_url: "https://github.com/octo/widgets/blob/trunk/README.md",
};

export const widgetsRelease = {
  name: "稳定版",
  tag_name: "v1.2.0",
  html_url: "https://github.com/octo/widgets/releases/tag/v1.2.0",
  published_at: "2024-05-01T00:00:00Z",
};

export const notFound = { message: "Not Found", documentation_url: "https://docs.github.com/rest", status: "404" };

export const rateLimited = { message: "API rate limit exceeded", documentation_url: "https://docs.github.com/rest" };

const hit = (fullName: string, stars: number, description: string | null) => ({
  full_name: fullName,
  name: fullName.split("/")[1],
  owner: { login: fullName.split("/")[0] },
  description,
  html_url: `https://github.com/${fullName}`,
  stargazers_count: stars,
  forks_count: 1,
  open_issues_count: 0,
  language: null,
  topics: [],
  license: null,
  default_branch: "main",
  updated_at: "2025-01-02T00:00:00Z",
});

export const editorSearch = {
  total_count: 4,
  incomplete_results: false,
  items: [
    hit("mark/editor", 54000, "A Markdown editor"),
    hit("zed/md", 9999, null),
    hit("pad/write", 999, ""),
    hit("ink/quill", 1150, "Rich text"),
  ],
};
