// The display texts of the screens, 505 constants in 32 groups, each group a namespace named after the screens that
// use it. A text that stands twice is two constants; each screen uses its own. Blanks at either end belong to the
// text.
//
// Three kinds:
// - wide texts (std::wstring_view), the most;
// - narrow UTF-8 texts (std::string_view), handed to ShowToast or to other interfaces that take UTF-8;
// - narrow texts in code page 936 (GBK), joined into strftime and number formats that are converted with the system
//   code page: written here as UTF-8 and converted once, on first use, by the functions named ...Gbk().
//
// Texts listed under "Not shown by any screen yet" are declared all the same.
#pragma once

#include <string>
#include <string_view>

namespace Velkor::Texts {

// Application.
namespace App {
constexpr std::wstring_view kEditionLine = L"Corvane企业版 ";
constexpr std::wstring_view kStartupFailed = L"应用初始化失败！";
}  // namespace App

// Screen-size dialog.
namespace ScreenSizeDialog {
constexpr std::wstring_view kSetScreenSizeFailed = L"设置屏幕尺寸失败!";
constexpr std::wstring_view kEnterValidNumber = L"请输入合法数字!";
}  // namespace ScreenSizeDialog

// Common buttons and actions of the forms, blocks and menus.
namespace Common {
constexpr std::wstring_view kOk = L"确定";
constexpr std::wstring_view kCancel = L"取消";
constexpr std::wstring_view kClear = L"清除";
constexpr std::wstring_view kCancelPositioning = L"取消定位";
constexpr std::wstring_view kClose = L"关闭";
constexpr std::wstring_view kUpdate = L"更新";
constexpr std::wstring_view kDelete = L"删除";
constexpr std::wstring_view kAdd = L"添加";
constexpr std::wstring_view kEdit = L"编辑";
constexpr std::wstring_view kInsert = L"插入";
constexpr std::wstring_view kModify = L"修改";
constexpr std::wstring_view kResetWaypoint = L"重置转向点";
constexpr std::wstring_view kNextWaypoint = L"下一个转向点";
constexpr std::wstring_view kAgree = L"同意";
constexpr std::wstring_view kDecline = L"拒绝";
// Not shown by any screen yet.
constexpr std::wstring_view kUndo = L"撤销";
constexpr std::wstring_view kLocate = L"定位";
constexpr std::wstring_view kApply = L"应用";
}  // namespace Common

// Settings main menu: its rows and the titles of the pages they open.
namespace SettingsMenu {
constexpr std::wstring_view kSettings = L"设置";
constexpr std::wstring_view kWifiDevice = L"WIFI设备";
constexpr std::wstring_view kSerialDevice = L"串口设备";
constexpr std::wstring_view kPositionService = L"船位服务";
constexpr std::wstring_view kDisplaySettings = L"显示设置";
constexpr std::wstring_view kShipSettings = L"船舶设置";
constexpr std::wstring_view kOwnShipSettings = L"本船设置";
constexpr std::wstring_view kOtherShipSettings = L"他船设置";
constexpr std::wstring_view kSafetySettings = L"安全设置";
constexpr std::wstring_view kChartSettings = L"海图设置";
constexpr std::wstring_view kRotSource = L"ROT來源";
constexpr std::wstring_view kChartDownloadMode = L"海图下载模式";
constexpr std::wstring_view kDownloadOff = L"关闭";
constexpr std::wstring_view kDownloadVisibleArea = L"可见区域";
constexpr std::wstring_view kDownloadAll = L"全部";
constexpr std::wstring_view kDataUpdate = L"数据更新";
constexpr std::wstring_view kResetData = L"重置数据";
constexpr std::wstring_view kResetDataConfirm = L"  将要删除全部本地数据，要继续吗?";
constexpr std::wstring_view kPanelSettings = L"面板设置";
constexpr std::wstring_view kHistoryPlayback = L"历史回放";
constexpr std::wstring_view kCheckForUpdates = L"检查版本更新";
// Not shown by any screen yet.
constexpr std::wstring_view kDataType = L"数据类型";
constexpr std::wstring_view kAis = L"AIS";
constexpr std::wstring_view kGps = L"GPS";
constexpr std::wstring_view kClearShips = L"清空船舶";
constexpr std::wstring_view kHeadingDeadReckoning = L"HDG推算";
constexpr std::wstring_view kPositioningDevice = L"定位设备";
constexpr std::wstring_view kManualHeading = L"手动设置船首向";
constexpr std::wstring_view kManualHeadingConfirm = L"确定要手动设置船首向吗？";
constexpr std::wstring_view kCheckingForUpdates = L"检测新版本,请稍候";
}  // namespace SettingsMenu

// Display settings page and its editors.
namespace DisplaySettings {
constexpr std::wstring_view kSymbolScale = L"符号比例";
constexpr std::wstring_view kSetSymbolScale = L"设置符号比例";
constexpr std::wstring_view kSymbolScaleCaption = L"符号比例";
constexpr std::wstring_view kSymbolScaleRange = L"范围是(0.0，5.0]";
constexpr std::wstring_view kTextScale = L"文字比例";
constexpr std::wstring_view kSetTextScale = L"设置文字比例";
constexpr std::wstring_view kTextScaleCaption = L"文字比例";
constexpr std::wstring_view kTextScaleRange = L"范围是(0.0，5.0]";
constexpr std::wstring_view kScreenSize = L"屏幕尺寸";
constexpr std::wstring_view kSetScreenSize = L"设置屏幕尺寸";
constexpr std::wstring_view kScreenSizeCaption = L"屏幕尺寸";
constexpr std::wstring_view kUnitInch = L"英寸";
}  // namespace DisplaySettings

// Own-ship settings page and its editors.
namespace OwnShipSettings {
constexpr std::wstring_view kLength = L"船长";
constexpr std::wstring_view kLengthTitle = L"船长设置";
constexpr std::wstring_view kBeam = L"船宽";
constexpr std::wstring_view kBeamCaption = L"船宽(米)";
constexpr std::wstring_view kBeamTitle = L"船宽设置";
constexpr std::wstring_view kPortDistance = L"左舷距";
constexpr std::wstring_view kPortDistanceCaption = L"左舷距(米)";
constexpr std::wstring_view kPortDistanceTitle = L"左舷距设置";
constexpr std::wstring_view kSternDistance = L"船尾距";
constexpr std::wstring_view kSternDistanceCaption = L"船尾距(米)";
constexpr std::wstring_view kSternDistanceTitle = L"船尾距设置";
constexpr std::wstring_view kDraught = L"吃水";
constexpr std::wstring_view kDraughtCaption = L"吃水(厘米)";
constexpr std::wstring_view kDraughtTitle = L"吃水设置";
constexpr std::wstring_view kUseManualSettings = L"使用手动设置";
// Not shown by any screen yet.
constexpr std::wstring_view kLengthCaption = L"船长(米)";
constexpr std::wstring_view kType = L"类型";
constexpr std::wstring_view kManualHeading = L"手动设置船首向";
}  // namespace OwnShipSettings

// Ship display settings pages, range-ring messages and the sounding alert.
namespace ShipDisplaySettings {
constexpr std::wstring_view kShowHeadingLine = L"显示船首线";
constexpr std::wstring_view kShowBeamLine = L"显示正横线";
constexpr std::wstring_view kShowVector = L"显示矢量线";
constexpr std::wstring_view kVectorLength = L"矢量线长度";
constexpr std::wstring_view kTimeMarkType = L"时间标记类型";
constexpr std::wstring_view kTimeMarkNone = L"不显示";
constexpr std::wstring_view kTimeMarkOneAndSix = L"1分钟和6分钟";
constexpr std::wstring_view kTimeMarkSixOnly = L"仅显示6分钟";
constexpr std::wstring_view kRingCountRange = L"圈数应为 1-10 之间的整数";
constexpr std::wstring_view kRingRadiusRange = L"半径应在 0.1- 2 海里之间";
constexpr std::wstring_view kOwnShipHasFixedRing = L"本船已有固定距标圈";
constexpr std::wstring_view kShowTrack = L"显示轨迹线";
constexpr std::wstring_view kShowOwnShip = L"显示本船";
constexpr std::wstring_view kShowOtherShips = L"显示他船";
constexpr std::wstring_view kShowAll = L"全部显示";
constexpr std::wstring_view kHideAll = L"全部关闭";
constexpr std::wstring_view kTrackLength = L"轨迹线长度";
constexpr std::wstring_view kEnableBerthingMode = L"启用靠泊模式";
constexpr std::wstring_view kEnableDepthAlarm = L"启用水深报警";
constexpr std::wstring_view kUnderKeelClearance = L"水深富余";
constexpr std::wstring_view kUnderKeelClearanceTitle = L"水深富余";
constexpr std::wstring_view kUnderKeelClearanceCaption = L"水深富余(厘米)";
constexpr std::wstring_view kUnderKeelClearanceRange = L"范围是[-20，20]m";
constexpr std::wstring_view kAlarmRange = L"报警范围";
constexpr std::wstring_view kPositionPrediction = L"船位预测";
constexpr std::wstring_view kPredictionTime = L"船位预测时间";
constexpr std::wstring_view kPredictionCount = L"船位个数";
constexpr std::wstring_view kShowCurvedVector = L"显示弯曲矢量线";
constexpr std::wstring_view kShowShipName = L"显示船名";
constexpr std::wstring_view kShipLostTime = L"船舶丢失时间";
// Not shown by any screen yet.
constexpr std::wstring_view kShowFixedRing = L"显示固定距标圈";
constexpr std::wstring_view kFixedRingRadius = L"固定距标圈半径";
constexpr std::wstring_view kNoOwnShipForRing = L"温馨提示：本船不存在，请选择位置绘制距标圈";
constexpr std::wstring_view kShowBowSternTracks = L"显示船头船尾轨迹线";
constexpr std::wstring_view kBowVector = L"船头矢量线";
constexpr std::wstring_view kSternVector = L"船尾矢量线";
}  // namespace ShipDisplaySettings

// Safety settings page and its editors.
namespace SafetySettings {
constexpr std::wstring_view kOffRouteAlarm = L"偏航报警";
constexpr std::wstring_view kOffRoute = L"偏离航线";
constexpr std::wstring_view kOffRouteTitle = L"偏离航线";
constexpr std::wstring_view kOffRouteCaption = L"偏离航线(米)";
constexpr std::wstring_view kOffRouteRange = L"范围是[0，1852]";
constexpr std::wstring_view kCollisionAlarm = L"碰撞报警";
constexpr std::wstring_view kDcpa = L"DCPA";
constexpr std::wstring_view kDcpaCaption = L"DCPA(米)";
constexpr std::wstring_view kDcpaRange = L"范围是[0，10]nm";
constexpr std::wstring_view kTcpa = L"TCPA";
constexpr std::wstring_view kTcpaTitle = L"TCPA";
constexpr std::wstring_view kTcpaCaption = L"TCPA";
constexpr std::wstring_view kTcpaRange = L"范围是[0，60]";
// Not shown by any screen yet.
constexpr std::wstring_view kDcpaTitle = L"DCPA";
constexpr std::wstring_view kRot = L"ROT";
constexpr std::wstring_view kHdg = L"HDG";
constexpr std::wstring_view kCog = L"COG";
constexpr std::wstring_view kSog = L"SOG";
constexpr std::wstring_view kVectorPosition = L"矢量线位置";
}  // namespace SafetySettings

// Chart settings page and its editors.
namespace ChartSettings {
constexpr std::wstring_view kTwoDepthShades = L"仅显示两种水深";
constexpr std::wstring_view kShallowContour = L"浅水等深线";
constexpr std::wstring_view kShallowContourTitle = L"浅水等深线";
constexpr std::wstring_view kShallowContourCaption = L"浅水等深线(米)";
constexpr std::wstring_view kShallowContourRange = L"范围是[0，20]";
constexpr std::wstring_view kSafetyContour = L"安全等深线";
constexpr std::wstring_view kSafetyContourTitle = L"安全等深线";
constexpr std::wstring_view kSafetyContourCaption = L"安全等深线(米)";
constexpr std::wstring_view kSafetyContourRange = L"范围是[0，30]";
constexpr std::wstring_view kDeepContour = L"深水等深线";
constexpr std::wstring_view kDeepContourTitle = L"深水等深线";
constexpr std::wstring_view kDeepContourCaption = L"深水等深线(米)";
constexpr std::wstring_view kDeepContourRange = L"范围是[0，100]";
constexpr std::wstring_view kSimplifiedSymbols = L"简单符号";
constexpr std::wstring_view kSymbolizedBoundaries = L"符号化区域边界";
constexpr std::wstring_view kShowImportantText = L"显示重要文本";
constexpr std::wstring_view kShowOtherText = L"显示其他文本";
constexpr std::wstring_view kShowLightDescriptions = L"显示灯质描述";
constexpr std::wstring_view kShowChartBorders = L"显示海图边框";
constexpr std::wstring_view kShowNotices = L"显示航行通告";
}  // namespace ChartSettings

// Rate-of-turn source.
namespace RotSource {
// Not shown by any screen yet.
constexpr std::wstring_view kSamplingInterval = L"采样时间间隔：";
constexpr std::wstring_view kChooseRotSource = L"请设置ROT获取方式";
constexpr std::wstring_view kChooseRotInterval = L"请设置ROT采样间隔";
}  // namespace RotSource

// Units joined to numbers that the screens format themselves.
namespace Units {
constexpr std::wstring_view kCentimetre = L"cm";
constexpr std::wstring_view kMinute = L"min";
constexpr std::wstring_view kNauticalMile = L"nm";
const std::string& DegreeGbk();  // "°"
constexpr std::wstring_view kKnot = L"kn";
constexpr std::wstring_view kSecond = L"s";
constexpr std::wstring_view kHour = L"h";
constexpr std::wstring_view kCount = L"个";
// Not shown by any screen yet.
constexpr std::wstring_view kMetre = L"m";
const std::string& MorningGbk();    // "上午"
const std::string& AfternoonGbk();  // "下午"
constexpr std::wstring_view kMetresPerSecond = L"m/s";
}  // namespace Units

// Target information: target card, map tips, ship search, chart tools, overlay labels.
namespace TargetInfo {
constexpr std::wstring_view kOwnShipNoFix = L"本船未定位";
constexpr std::wstring_view kFixFailed = L"定位失败";
constexpr std::wstring_view kFixing = L"定位中...";
constexpr std::wstring_view kDistanceLabel = L"距离 ";
constexpr std::wstring_view kLostTime = L"丢失时间";
constexpr std::wstring_view kBcr = L"BCR";
constexpr std::wstring_view kCpa = L"CPA";
constexpr std::wstring_view kHdg = L"HDG";
constexpr std::wstring_view kSog = L"SOG";
constexpr std::wstring_view kCog = L"COG";
constexpr std::wstring_view kBearingLabel = L"方位角 ";
constexpr std::wstring_view kLengthSuffix = L" 船长";
constexpr std::wstring_view kBeamSuffix = L" 船宽";
constexpr std::wstring_view kDraughtSuffix = L" 吃水";
// Not shown by any screen yet.
constexpr std::wstring_view kShipInfo = L"船舶信息";
constexpr std::wstring_view kShipPosition = L"船舶定位";
constexpr std::wstring_view kDestination = L"目的地：";
constexpr std::wstring_view kEta = L"预计到达时间";
constexpr std::wstring_view kRefreshTime = L"刷新时间";
constexpr std::wstring_view kMmsi = L"MMSI：";
constexpr std::wstring_view kCallSign = L"呼号：";
constexpr std::wstring_view kNavStatus = L"航行状态：";
constexpr std::wstring_view kShipType = L"类型：";
constexpr std::wstring_view kShipSize = L"船舶尺寸：";
constexpr std::wstring_view kDistanceToOwnShip = L"距本船：";
constexpr std::wstring_view kTcpa = L"TCPA";
constexpr std::wstring_view kDcpa = L"DCPA";
constexpr std::wstring_view kBct = L"BCT";
constexpr std::wstring_view kBctBcr = L"BCT/BCR：";
constexpr std::wstring_view kImo = L"IMO：";
constexpr std::wstring_view kBow = L"船头";
constexpr std::wstring_view kStern = L"船尾";
constexpr std::wstring_view kAngle = L"角度";
constexpr std::wstring_view kDistanceFromBow = L"距船头";
constexpr std::wstring_view kName = L"名称";
constexpr std::wstring_view kRelativeBearingLabel = L"舷角 ";
constexpr std::wstring_view kElapsedLabel = L"用时 ";
constexpr std::wstring_view kDriftAngleSuffix = L" 漂角";
constexpr std::wstring_view kSweptPathSuffix = L" 航迹带";
constexpr std::wstring_view kNoTaskInfo = L"没有任务信息";
}  // namespace TargetInfo

// Input form and small labels.
namespace InputForm {
constexpr std::wstring_view kEnterPrompt = L"请输入...";
constexpr std::wstring_view kScreenSizeHint = L"尺寸为13～200";
constexpr std::wstring_view kInvalidInput = L"*输入格式不正确";
constexpr std::wstring_view kCoordinateEditing = L"坐标编辑";
constexpr std::wstring_view kConnectionLabel = L"连接：";
constexpr std::wstring_view kTargetPoint = L"目标点";
// Not shown by any screen yet.
constexpr std::wstring_view kDuplicateId = L"ID重复";
}  // namespace InputForm

// Server and serial-port forms.
namespace ServerSerialForms {
constexpr std::wstring_view kServerSettings = L"服务器设置";
constexpr std::wstring_view kServer = L"服务器";
constexpr std::wstring_view kServerAddressHint = L"请输入服务器地址";
constexpr std::wstring_view kServerPort = L"端口";
constexpr std::wstring_view kServerPortHint = L"请输入服务器端口";
constexpr std::wstring_view kSerialSettings = L"串口设置";
constexpr std::wstring_view kSerialPort = L"端口";
constexpr std::wstring_view kSerialPortHint = L"请输入端口号，例如：1";
constexpr std::wstring_view kBaudRate = L"波特率";
constexpr std::wstring_view kBaudRateHint = L"请输入波特率，例如：8192";
// Not shown by any screen yet.
constexpr std::wstring_view kDataPath = L"数据路径";
}  // namespace ServerSerialForms

// Ship search.
namespace ShipSearch {
constexpr std::wstring_view kSearchShips = L"搜索船舶";
constexpr std::wstring_view kShipNameHint = L"请输入船名查询";
constexpr std::wstring_view kServiceStatusError = L"获取船位服务状态出错";
constexpr std::wstring_view kServiceNotEnabled = L"船位服务未开启";
constexpr std::wstring_view kServicePaused = L"船位服务已暂停";
constexpr std::wstring_view kServiceNotConnected = L"船位服务未连接";
constexpr std::wstring_view kClearSearchHistory = L"清空历史搜索";
constexpr std::wstring_view kNoShipsYet = L"还没有船呢";
// Not shown by any screen yet.
constexpr std::wstring_view kMeasurementResult = L"测量结果";
}  // namespace ShipSearch

// The metre unit, and a watch-list and berthing set that no screen shows.
namespace WatchAndBerthing {
constexpr std::wstring_view kMetre = L"m";
// Not shown by any screen yet.
constexpr std::wstring_view kWatchList = L"船舶关注";
constexpr std::wstring_view kCloseList = L"关闭列表";
constexpr std::wstring_view kCloseListWarning = L"关闭列表将会取消关注的船舶！";
constexpr std::wstring_view kDeleteSelectedShipsConfirm = L"确定要删除选中的船舶吗";
constexpr std::wstring_view kDeleteShips = L"删除船舶";
constexpr std::wstring_view kClearShipListConfirm = L"确定要清空船舶列表吗？";
constexpr std::wstring_view kClearShips = L"清空船舶";
constexpr std::wstring_view kTargetBerth = L"目标泊位:";
constexpr std::wstring_view kManualBerthing = L"手动靠泊";
constexpr std::wstring_view kSelectedBerthLine = L"选择的靠泊线";
constexpr std::wstring_view kNoBerthLine = L"没有靠泊线";
constexpr std::wstring_view kBerthingRange = L"靠泊范围:";
constexpr std::wstring_view kNoObjectSelected = L"还没有选择物标";
constexpr std::wstring_view kShorelineConstruction = L"岸线结构物";
constexpr std::wstring_view kLandArea = L"陆地区";
constexpr std::wstring_view kFloatingPier = L"浮码头";
constexpr std::wstring_view kFloatingDock = L"浮船坞";
constexpr std::wstring_view kDuplicateId = L"ID重复";
constexpr std::wstring_view kDynamics = L"动态";
constexpr std::wstring_view kDistanceFromBow = L"距船头";
constexpr std::wstring_view kBow = L"船头";
constexpr std::wstring_view kBowSog = L"SOG";
constexpr std::wstring_view kBowCog = L"COG";
constexpr std::wstring_view kStern = L"船尾";
constexpr std::wstring_view kSternSog = L"SOG";
constexpr std::wstring_view kSternCog = L"COG";
constexpr std::wstring_view kLongitudinal = L"纵向";
constexpr std::wstring_view kLongitudinalSog = L"SOG";
constexpr std::wstring_view kLongitudinalCog = L"COG";
}  // namespace WatchAndBerthing

// Playback.
namespace Playback {
// Not shown by any screen yet.
constexpr std::wstring_view kPlayback = L"回放";
constexpr std::wstring_view kTime = L"时间";
constexpr std::wstring_view kDate = L"日期";
constexpr std::wstring_view kSettings = L"设置";
constexpr std::wstring_view kPlay = L"播放";
constexpr std::wstring_view kOpenFile = L"打开文件";
constexpr std::wstring_view kStop = L"停止";
constexpr std::wstring_view kPause = L"暂停";
constexpr std::wstring_view kSpeedFactor = L"倍速";
constexpr std::wstring_view kChoosePlaybackDate = L"请指定回放日期";
constexpr std::wstring_view kChoosePlaybackData = L"请指定回放数据";
}  // namespace Playback

// Range-ring form, two number texts of the ship settings pages and the default plot name.
namespace RangeRingForm {
constexpr std::wstring_view kTitle = L"距标圈设置";
constexpr std::wstring_view kRingCount = L"圈数";
constexpr std::wstring_view kRingCountHint = L"请输入距标圈圈数";
constexpr std::wstring_view kRingSpacing = L"间距";
constexpr std::wstring_view kRingSpacingHint = L"请输入间距";
constexpr std::wstring_view kNauticalMiles = L"海里";
constexpr std::wstring_view kOne = L"1";
constexpr std::wstring_view kThree = L"3";
constexpr std::wstring_view kRingCountNote = L"（请输入 1 - 10 之间的整数）";
constexpr std::wstring_view kRingSpacingNote = L"（请输入 0.1 - 2 之间的数值）";
constexpr std::wstring_view kUnnamed = L"未命名";
}  // namespace RangeRingForm

// Routes.
namespace Routes {
constexpr std::wstring_view kNoRouteSelected = L"还没有选择航线";
constexpr std::wstring_view kSelectRouteFailed = L"选择航线失败";
constexpr std::wstring_view kCancelRoute = L"取消航线";
constexpr std::wstring_view kRouteCancelled = L"当前航线已取消";
constexpr std::wstring_view kReverseRoute = L"反转航线";
constexpr std::wstring_view kRouteReversed = L"航线已经反转";
constexpr std::wstring_view kRouteLabel = L"航线:";
constexpr std::wstring_view kRoute = L"航线";
constexpr std::wstring_view kDeleteRoute = L"删除航线";
constexpr std::wstring_view kSharedRouteNoDelete = L"共享航线不能删除";
constexpr std::wstring_view kEditRoute = L"编辑航线";
constexpr std::wstring_view kSharedRouteNoEdit = L"共享航线不能编辑";
// Not shown by any screen yet.
constexpr std::wstring_view kName = L"名称";
constexpr std::wstring_view kSelectRoute = L"选择航线";
}  // namespace Routes

// Tool bar and chart tools.
namespace ToolBar {
constexpr std::wstring_view kNorth = L"真北";
constexpr std::wstring_view kHeading = L"船首";
constexpr std::wstring_view kCourse = L"航向";
constexpr std::wstring_view kNorthUp = L"真北向上";
constexpr std::wstring_view kHeadUp = L"船首向上";
constexpr std::wstring_view kCourseUp = L"航向向上";
constexpr std::wstring_view kNoticesHidden = L"航行通告已隐藏";
constexpr std::wstring_view kNoNotices = L"没有航行通告";
constexpr std::wstring_view kCategoryAll = L"全部";
constexpr std::wstring_view kCategoryStandard = L"标准";
constexpr std::wstring_view kCategoryBase = L"基本";
constexpr std::wstring_view kDay = L"白天";
constexpr std::wstring_view kDusk = L"晨昏";
constexpr std::wstring_view kNight = L"夜晚";
constexpr std::wstring_view kSettings = L"设置";
constexpr std::wstring_view kShips = L"船舶";
constexpr std::wstring_view kRoutes = L"航线";
constexpr std::wstring_view kLock = L"锁定";
constexpr std::wstring_view kPlot = L"标绘";
constexpr std::wstring_view kMeeting = L"会遇";
constexpr std::wstring_view kEbl = L"EBL";
constexpr std::wstring_view kRangeRing = L"距标圈";
// Not shown by any screen yet.
constexpr std::wstring_view kFree = L"自由";
constexpr std::wstring_view kFreeMode = L"自由模式";
constexpr std::wstring_view kRuler = L"量尺";
constexpr std::wstring_view kCategory = L"分类";
constexpr std::wstring_view kColour = L"颜色";
constexpr std::wstring_view kPlayback = L"回放";
constexpr std::wstring_view kNotices = L"通告";
constexpr std::wstring_view kFreeModeNoLock = L"自由模式不可锁定";
constexpr std::wstring_view kNavigation = L"导航";
constexpr std::wstring_view kLocate = L"定位";
constexpr std::wstring_view kTarget = L"目标";
constexpr std::wstring_view kBerthing = L"靠泊";
constexpr std::wstring_view kNewRoute = L"新航线";
constexpr std::wstring_view kBcr = L"BCR";
constexpr std::wstring_view kShipPrediction = L"船预测";
}  // namespace ToolBar

// Editing guards of the route and plot lists.
namespace EditingGuards {
constexpr std::wstring_view kNewRouteOpen = L"已打开新航线";
constexpr std::wstring_view kPlotOpen = L"已打开标绘";
constexpr std::wstring_view kEditableItemOpen = L"已有可编辑项";
}  // namespace EditingGuards

// Meeting block and route activation.
namespace Meeting {
constexpr std::wstring_view kManoeuvreSimulation = L"模拟操船";
constexpr std::wstring_view kOwnShipSpeed = L"本船速度:";
constexpr std::wstring_view kWaypointLabel = L"转向点:";
constexpr std::wstring_view kSafeDistance = L"安全距离:";
constexpr std::wstring_view kOn = L"开启";
constexpr std::wstring_view kMeetingList = L"会遇列表";
constexpr std::wstring_view kSafeSpeed = L"安全速度：";
constexpr std::wstring_view kShipSize = L"船舶尺寸：";
constexpr std::wstring_view kUnlimited = L"不限制";
constexpr std::wstring_view kNoOwnShipRoute = L"没有本船航线";
constexpr std::wstring_view kSwitchWaypointFailed = L"切换转向点失败";
constexpr std::string_view kSetRouteFailed = "设置航线失败";
// Not shown by any screen yet.
constexpr std::wstring_view kSimulatedSpeed = L"模拟速度:";
constexpr std::wstring_view kSpeedAboveZero = L"速度>0";
}  // namespace Meeting

// Information blocks and panel settings.
namespace InfoBlocks {
constexpr std::wstring_view kConnectionStatus = L"连接状态";
constexpr std::wstring_view kSailingInfo = L"航行信息";
constexpr std::wstring_view kMotionSituation = L"运动态势";
constexpr std::wstring_view kOwnShipInfo = L"本船信息";
constexpr std::wstring_view kBerthing = L"靠泊";
constexpr std::wstring_view kCurrentRoute = L"当前航线";
constexpr std::wstring_view kXtd = L"XTD";
constexpr std::wstring_view kDtg = L"DTG";
constexpr std::wstring_view kPortDistance = L"左舷距";
constexpr std::wstring_view kSternDistance = L"船尾距";
constexpr std::wstring_view kTtg = L"TTG";
constexpr std::wstring_view kDistanceToEnd = L"距终点";
constexpr std::wstring_view kEta = L"ETA";
constexpr std::wstring_view kWaypointLabel = L"转向点:";
constexpr std::wstring_view kBearing = L"方位";
constexpr std::wstring_view kTideChart = L"潮汐图";
constexpr std::wstring_view kCursor = L"光标";
constexpr std::wstring_view kUnnamed = L"未命名";
constexpr std::wstring_view kAccuracyLabel = L"ACC:";
constexpr std::wstring_view kSourceDevice = L"(设备)";
constexpr std::wstring_view kSourceDeadReckoning = L"(推算)";
constexpr std::wstring_view kSourceAis = L"(AIS)";
constexpr std::wstring_view kLatLabel = L"LAT:";
constexpr std::wstring_view kLonLabel = L"LON:";
constexpr std::wstring_view kTg = L"TG";
constexpr std::wstring_view kSpeedLimit = L"限速";
// Not shown by any screen yet.
constexpr std::wstring_view kCurrentTask = L"当前任务";
constexpr std::wstring_view kLatLabel2 = L"LAT:";
constexpr std::wstring_view kLonLabel2 = L"LON:";
constexpr std::wstring_view kCourseAndSpeed = L"航向和航速";
constexpr std::wstring_view kLatLon = L"经纬度";
constexpr std::wstring_view kOffRouteDistance = L"偏航距";
constexpr std::wstring_view kDistanceToNextWaypoint = L"到下一转向点距离";
constexpr std::wstring_view kTimeToNextWaypoint = L"到下一转向点时间";
constexpr std::wstring_view kDistanceToEnd2 = L"距终点";
constexpr std::wstring_view kEtaFull = L"预计到达时间";
constexpr std::wstring_view kWaypoint = L"转向点";
constexpr std::wstring_view kTargetBerth = L"目标泊位";
constexpr std::wstring_view kBerthingMode = L"靠泊模式";
constexpr std::wstring_view kOwnShipInfo2 = L"本船信息";
constexpr std::wstring_view kSweptPath = L"航迹带";
constexpr std::wstring_view kPilotageTask = L"引航任务";
constexpr std::wstring_view kPsLabel = L"PS:";
constexpr std::wstring_view kDataSource = L"Data Source";
constexpr std::wstring_view kRotLabel = L"ROT:";
constexpr std::wstring_view kHdgLabel = L"HDG:";
constexpr std::wstring_view kNone = L"无";
constexpr std::wstring_view kZero = L"0";
constexpr std::wstring_view kWaypointName = L"转向点名称";
constexpr std::wstring_view kRefreshTimeLabel = L"刷新时间:";
constexpr std::wstring_view kRefreshTime = L"刷新时间";
}  // namespace InfoBlocks

// Route naming and the selection form.
namespace RouteNaming {
constexpr std::wstring_view kRouteName = L"航线名称";
constexpr std::wstring_view kAddRoute = L"添加航线";
constexpr std::wstring_view kChooseRoute = L"请选择航线";
constexpr std::wstring_view kRouteNameHint = L"请输入航线名...";
constexpr std::wstring_view kRouteNameExists = L"航线名已存在...";
constexpr std::wstring_view kNoSelection = L"没有选择项";
}  // namespace RouteNaming

// Tide block and online map.
namespace TideAndMap {
constexpr std::wstring_view kTideChart = L"潮汐图";
const std::string& TodayGbk();       // "今天"
const std::string& HourOClockGbk();  // "点"
// Not shown by any screen yet.
constexpr std::wstring_view kPrevious12Hours = L"<< 前12小时";
constexpr std::wstring_view kNow = L"当前";
constexpr std::wstring_view kNext12Hours = L"后12小时 >>";
constexpr std::wstring_view kTideData = L"潮汐数据";
constexpr std::wstring_view kNoTideData = L"没有潮汐数据";
constexpr std::wstring_view kOnlineMap = L"在线地图";
constexpr std::wstring_view kMap = L"地图";
constexpr std::wstring_view kSatellite = L"卫星影像";
constexpr std::wstring_view kClose = L"关闭";
constexpr std::wstring_view kUpdatePilotageTask = L"更新引航任务";
}  // namespace TideAndMap

// About form.
namespace About {
constexpr std::wstring_view kAbout = L"关于";
constexpr std::wstring_view kUserNotice = L"用户须知";
// Not shown by any screen yet.
constexpr std::wstring_view kWarning = L"警告";
constexpr std::wstring_view kOwnShipLost = L"本船丢失！";
constexpr std::wstring_view kNoRemindUntilRestart = L"系统重启之前不再提示";
}  // namespace About

// Service messages shown as toasts or on the version form.
namespace ServiceMessages {
constexpr std::string_view kServiceUnknownError = "船位服务出现未知错误";
constexpr std::string_view kServiceNetworkError = "船位服务出现网络错误";
constexpr std::string_view kChartDownloadComplete = "海图下载完成";
constexpr std::string_view kDataChanged = "数据有变动，会根据需要自动下载";
constexpr std::string_view kDataUpToDate = "已经是最新数据";
constexpr std::string_view kVersionUpToDate = "已经是最新版本";
constexpr std::string_view kNoVersionInfoOffline = "网络断开，无法获取版本信息";
constexpr std::string_view kNewVersionFound = "发现新版本";
constexpr std::string_view kDownloadStarting = "开始下载,请稍候";
constexpr std::string_view kDownloadFinished = "下载完毕";
constexpr std::string_view kRestartRequired = "需要重启Helmward";
// Not shown by any screen yet.
constexpr std::string_view kDownloadingChart = "正在下载海图：";
constexpr std::string_view kVersionInfoUnreadable = "未能读取正确的版本信息";
constexpr std::string_view kUpgradeFailed = "升级失败！";
}  // namespace ServiceMessages

// Coordinate editors and the panel-layout version.
namespace CoordEditors {
constexpr std::wstring_view kLat = L"LAT";
constexpr std::wstring_view kLon = L"LON";
constexpr std::string_view kPanelLayoutVersion = "1.4";
// Not shown by any screen yet.
constexpr std::wstring_view kShipName = L"船名";
constexpr std::wstring_view kCurrentScale = L"当前比例尺";
constexpr std::wstring_view kCursor = L"光标";
constexpr std::wstring_view kDistanceToOwnShip = L"距本船 ";
constexpr std::wstring_view kFollow = L"关注 ";
constexpr std::wstring_view kUnfollow = L"取消关注 ";
constexpr std::wstring_view kPanelSaveFailed = L"面板保存失败";
}  // namespace CoordEditors

// Plots (user marks).
namespace Plots {
constexpr std::wstring_view kPlotList = L"标绘列表";
constexpr std::wstring_view kAddPlot = L"添加标绘";
constexpr std::wstring_view kEditPlot = L"编辑标绘";
constexpr std::wstring_view kPlotType = L"标绘类型";
constexpr std::wstring_view kGeometryType = L"几何类型";
constexpr std::wstring_view kAddPlotFailed = L"添加标绘失败";
constexpr std::wstring_view kChooseOnePlotToEdit = L"请选择要编辑的一个标绘";
constexpr std::wstring_view kChoosePlot = L"请选择标绘";
// Not shown by any screen yet.
constexpr std::wstring_view kPlotProperties = L"标绘属性";
constexpr std::wstring_view kNameEmpty = L"名称为空";
constexpr std::wstring_view kPlotTypeEmpty = L"标绘类型为空";
constexpr std::wstring_view kChooseStyleType = L"请选择风格类型";
constexpr std::wstring_view kActivate = L"激活";
constexpr std::wstring_view kActivated = L"已激活";
}  // namespace Plots

// Plot groups, cursor block and plot form.
namespace PlotGroups {
constexpr std::wstring_view kDistancePrefix = L"距";
constexpr std::wstring_view kHighlightWithinMetres = L"米时明显显示";
constexpr std::wstring_view kCursor = L"光标";
constexpr std::wstring_view kDistance = L"距离";
constexpr std::wstring_view kBearing = L"方位";
constexpr std::wstring_view kTime = L"时间";
constexpr std::wstring_view kLatitude = L"纬度";
constexpr std::wstring_view kLongitude = L"经度";
constexpr std::wstring_view kName = L"名称";
constexpr std::wstring_view kNameHint = L"请输入名称";
constexpr std::string_view kSaveFailed = "保存失败";
constexpr std::wstring_view kDeleteConfirm = L"确定要删除吗？";
constexpr std::wstring_view kDeleteOperation = L"删除操作";
constexpr std::wstring_view kNoData = L"没有数据";
constexpr std::wstring_view kPoint = L"点";
constexpr std::wstring_view kLine = L"线";
constexpr std::wstring_view kArea = L"面";
constexpr std::wstring_view kCircle = L"圆";
constexpr std::wstring_view kFreePlot = L"自由标绘";
constexpr std::wstring_view kWarningPlot = L"预警标绘";
constexpr std::wstring_view kAlwaysShown = L"该标绘始终显示";
// Not shown by any screen yet.
constexpr std::wstring_view kDistanceHint = L"请输入距离";
constexpr std::wstring_view kPleaseChoose = L"请选择";
}  // namespace PlotGroups

// Route sections and tool lines.
namespace RouteSections {
constexpr std::wstring_view kMyRoutes = L"我的航线";
constexpr std::wstring_view kSharedRoutes = L"共享航线";
// Not shown by any screen yet.
constexpr std::wstring_view kWarningLine = L"警戒线";
constexpr std::wstring_view kDistanceLine = L"距离线";
constexpr std::wstring_view kShipLock = L"船闸";
constexpr std::wstring_view kNoBcrResult = L"没有BCR计算结果";
}  // namespace RouteSections

// The coordinate editors' labels and refusals.
namespace CoordinateEditors {
constexpr std::wstring_view kLatitude = L"LAT";
constexpr std::wstring_view kLongitude = L"LON";
constexpr std::wstring_view kLatitudeRefused = L"纬度格式不正确";
constexpr std::wstring_view kLongitudeRefused = L"经度格式不正确";
}  // namespace CoordinateEditors

}  // namespace Velkor::Texts
