#pragma once
// The capture's failure texts, shown to the user in the dialog. The encoder's text keeps its
// ASCII colon and blank, unlike the program's other texts with a cause appended.
namespace pebblo::capture_error {

inline constexpr const char* no_screen = "无法获取屏幕 DC";
inline constexpr const char* bad_size = "无法读取屏幕尺寸";
inline constexpr const char* no_buffer = "无法创建截图缓冲区";
inline constexpr const char* no_image = "无法创建截图位图";
inline constexpr const char* copy_failed = "截图失败";
inline constexpr const char* read_failed = "截图像素读取失败";
inline constexpr const char* encode_failed = "截图编码失败: ";

}  // namespace pebblo::capture_error
